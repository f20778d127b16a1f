/*
 * Checks how a message built from text and paths is broken into lines, both in full and shortened
 * to a width in pixels. Data rows supply the pieces or the path, MessageOf builds the message, and
 * the test functions check the lines that Whole or Fitted returns. The application object has to
 * exist before the entry point at the end is called, because the fitted test measures fonts.
 */
#include "ui/path_message.h"

#include <QFont>
#include <QFontMetrics>
#include <QTest>

using namespace Qt::StringLiterals;
using tesselka::PathMessage;

namespace {

// A message from alternating pieces: text at even places, paths at odd ones.
PathMessage MessageOf(const QStringList &pieces)
{
    PathMessage message;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i % 2 == 0)
            message.Say(pieces[i]);
        else
            message.Name(pieces[i]);
    }
    return message;
}

} // namespace

class PathMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void whole_data();
    void whole();
    void fitted_data();
    void fitted();
};

void PathMessageTest::whole_data()
{
    QTest::addColumn<QStringList>("pieces"); // text, path, text, path, …
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("path and reason")   << QStringList{u"Cannot convert"_s, u"/tmp/cat.bmp"_s, u": no such file"_s}
                                       << u"Cannot convert\n\"/tmp/cat.bmp\":\nno such file"_s;
    // The colon that opens a text joins the line of the path before it, and blanks at the ends of
    // a text are dropped: ": cannot write " leaves the colon after the quote and "cannot write" on
    // its own line.
    QTest::newRow("two paths")         << QStringList{u"Cannot convert"_s, u"/a/cat.bmp"_s, u": cannot write "_s, u"/a/cat.html"_s, u": permission denied"_s}
                                       << u"Cannot convert\n\"/a/cat.bmp\":\ncannot write\n\"/a/cat.html\":\npermission denied"_s;
    QTest::newRow("text goes on")      << QStringList{u"the HTML file "_s, u"/a/b.html"_s, u" would replace the picture itself"_s}
                                       << u"the HTML file\n\"/a/b.html\"\nwould replace the picture itself"_s;
    QTest::newRow("blank path")        << QStringList{u"Cannot convert"_s, u"  "_s, u": no such file"_s}
                                       << u"Cannot convert\n\"  \":\nno such file"_s;
    // An empty path still takes a line, shown as two quotes; an empty text takes none.
    QTest::newRow("empty path")        << QStringList{u"Cannot convert"_s, QString(), u": no such file"_s}
                                       << u"Cannot convert\n\"\":\nno such file"_s;
    QTest::newRow("blanks kept inside") << QStringList{u"Cannot open"_s, u" /my pics/ "_s, QString()}
                                       << u"Cannot open\n\" /my pics/ \""_s;
    QTest::newRow("colon in the name") << QStringList{u"Cannot open"_s, u"/at: noon"_s, u": gone"_s}
                                       << u"Cannot open\n\"/at: noon\":\ngone"_s;
    QTest::newRow("control characters") << QStringList{u"Cannot open"_s, u"/a\nb\tc\x7f"_s, u"."_s}
                                       << u"Cannot open\n\"/a\u240Ab\u2409c\u2421\"."_s;
    // The empty first piece moves the path to an odd place, where MessageOf calls Name, and leaves
    // no blank line above it.
    QTest::newRow("path first")        << QStringList{QString(), u"/x.bmp"_s, u" is gone"_s}
                                       << u"\"/x.bmp\"\nis gone"_s;
    QTest::newRow("no path")           << QStringList{u"Nothing to name"_s}
                                       << u"Nothing to name"_s;
    // clang-format on
}

void PathMessageTest::whole()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, message);
    QCOMPARE(MessageOf(pieces).Whole(), message);
}

void PathMessageTest::fitted_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shortened");

    const QString deep = u"/home/ann/a folder with a rather long name/and another one inside it/"
                         "and a third/photographs of the summer holidays/landscape.bmp"_s;
    QTest::newRow("short") << u"/tmp/cat.bmp"_s << false;
    QTest::newRow("long") << deep << true;
    QTest::newRow("one long name") << u"/"_s + QString(300, u'x') + u".bmp"_s << true;
}

// A path wider than the line shrinks to it by losing its middle; the start of the path and the
// end of the file's name stay, and the text around it is left alone.
void PathMessageTest::fitted()
{
    QFETCH(QString, path);
    QFETCH(bool, shortened);

    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int width = 300;
    const PathMessage message
        = MessageOf({u"Cannot convert"_s, path, u": cannot read picture: no such file"_s});

    // No path here holds a line feed, so the split gives one entry each for the opening text, the
    // path and the reason.
    const QStringList lines = message.Fitted(metrics, width).split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], u"Cannot convert"_s);
    QCOMPARE(lines[2], u"cannot read picture: no such file"_s);
    const QString &line = lines[1];
    QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
    QVERIFY(line.startsWith(u'"') && line.endsWith(u"\":"_s));
    if (!shortened) {
        QCOMPARE(line, u"\"%1\":"_s.arg(path));
        return;
    }
    QVERIFY2(line.contains(u'…'), qPrintable(line));
    // The cut removes whole characters, so a gap narrower than four x is accepted.
    QVERIFY2(metrics.horizontalAdvance(line) > width - metrics.horizontalAdvance(u"xxxx"_s),
             qPrintable(line)); // it uses the room it has
    // Drops the opening quote, the closing quote and the colon: "/ho…e.bmp": has 12 characters, so
    // mid(1, 9) leaves /ho…e.bmp, with /ho as the head and e.bmp as the tail.
    const QString kept = line.mid(1, line.size() - 3);
    const QString head = kept.left(kept.indexOf(u'…'));
    const QString tail = kept.mid(kept.indexOf(u'…') + 1);
    QVERIFY(head.size() >= 4 && path.startsWith(head));
    QVERIFY(tail.size() >= 4 && path.endsWith(tail));
    // The whole message keeps the whole path.
    QCOMPARE(message.Whole().split(u'\n')[1], u"\"%1\":"_s.arg(path));
}

int RunPathMessageTests(int argc, char *argv[])
{
    PathMessageTest test;
    // qExec returns the number of failed tests, which the caller can add to other counts.
    return QTest::qExec(&test, argc, argv);
}

#include "path_message_test.moc"
