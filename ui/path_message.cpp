/*
 * Collects text and path pieces in call order and only lays them out when a string is asked for.
 * The unshortened and the width-limited result come from the same layout pass, so their line
 * breaks follow the same rules; only the second measures paths and elides them. The pieces stay
 * unchanged, so one message can be rendered both ways.
 */
#include "ui/path_message.h"

#include <QDir>
#include <QFontMetrics>

namespace tesselka {

namespace {

constexpr QChar kQuote = u'"';

// Punctuation that belongs to the path before it: "…/cat.bmp": reads as the path and its colon.
bool ClosesPath(QChar c)
{
    return c == u':' || c == u',' || c == u';' || c == u'.' || c == u'!' || c == u'?';
}

void TrimTrailingBlanks(QString &text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
}

} // namespace

PathMessage &PathMessage::Say(const QString &text)
{
    m_pieces.append({text, false});
    return *this;
}

PathMessage &PathMessage::Name(const QString &path)
{
    m_pieces.append({path, true});
    return *this;
}

QString PathMessage::Shown(const QString &path)
{
    QString shown = QDir::toNativeSeparators(path);
    for (QChar &c : shown) {
        // The symbols lie at a fixed offset: a newline, 0x0A, becomes U+240A. Delete, 0x7F, falls
        // outside that row and needs its own case.
        if (c.unicode() < 0x20)
            c = QChar(char16_t(0x2400 + c.unicode()));
        else if (c.unicode() == 0x7F)
            c = QChar(char16_t(0x2421));
    }
    return shown;
}

QString PathMessage::Whole() const
{
    // Without metrics no path is measured, so the width of 0 is never read.
    return Joined(nullptr, 0);
}

QString PathMessage::Fitted(const QFontMetrics &metrics, int width) const
{
    return Joined(&metrics, width);
}

QString PathMessage::Joined(const QFontMetrics *metrics, int width) const
{
    QString message;
    bool afterPath = false; // the last line holds a path, and nothing has followed it yet
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        const Piece &piece = m_pieces[i];
        if (!piece.isPath) {
            QString text = piece.text;
            if (afterPath) {
                qsizetype kept = 0;
                while (kept < text.size() && ClosesPath(text[kept]))
                    ++kept;
                message += text.left(kept);
                text = text.mid(kept).trimmed();
                // With nothing but punctuation or blanks here, afterPath stays true: the next text
                // still starts a new line, and a message ending here gets no trailing newline.
                if (text.isEmpty())
                    continue;
                message += u'\n';
                afterPath = false;
            }
            message += text;
            continue;
        }

        // Text such as "Cannot convert " would otherwise leave a blank before the line break.
        TrimTrailingBlanks(message);
        if (!message.isEmpty())
            message += u'\n';
        QString shown = Shown(piece.text);
        if (metrics) {
            // The punctuation that will follow on this line counts towards its width.
            QString closing;
            if (i + 1 < m_pieces.size() && !m_pieces[i + 1].isPath) {
                const QString &next = m_pieces[i + 1].text;
                for (qsizetype k = 0; k < next.size() && ClosesPath(next[k]); ++k)
                    closing += next[k];
            }
            // The quotes are added after eliding, so their width is taken off first.
            const int room = width - metrics->horizontalAdvance(QString(kQuote) + kQuote + closing);
            if (metrics->horizontalAdvance(shown) > room)
                shown = metrics->elidedText(shown, Qt::ElideMiddle, room);
        }
        message += kQuote + shown + kQuote;
        afterPath = true;
    }
    return message;
}

} // namespace tesselka
