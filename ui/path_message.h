#pragma once

#include <QList>
#include <QString>

class QFontMetrics;

namespace tesselka {

// A message for a person that names files and folders, built from pieces of text and paths. Each
// path is set between double quotes on a line of its own, so that it reads as one path whatever
// it holds: blanks only, a "/" where a line would otherwise wrap, a ": " inside a name. The
// punctuation that follows a path directly (the ":" before a reason) stays on the path's line; the
// text after it starts the next line.
//
//   PathMessage().Say(u"Cannot convert"_s).Name(picture).Say(u": no such file"_s)
//   Cannot convert
//   "/home/ann/cat.bmp":
//   no such file
class PathMessage
{
public:
    PathMessage &Say(const QString &text);
    // Paths are shown with the system's separators, and each control character as its visible
    // symbol (U+2400 and on), so that a newline in a name cannot split the path's line.
    PathMessage &Name(const QString &path);

    // The message with every path whole.
    QString Whole() const;
    // The message with every path's line at most `width` pixels wide in `metrics`: a path that
    // is wider loses its middle to "…", keeping the start of the folder and the file's name.
    QString Fitted(const QFontMetrics &metrics, int width) const;

    // The text shown for a path, quotes not included.
    static QString Shown(const QString &path);

private:
    struct Piece
    {
        QString text;
        bool isPath = false;
    };
    QString Joined(const QFontMetrics *metrics, int width) const;

    QList<Piece> m_pieces;
};

} // namespace tesselka
