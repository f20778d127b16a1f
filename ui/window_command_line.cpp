#include "ui/window_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace tesselka {

namespace {

void Describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        u"Opens the Tesselka window, which turns a picture (BMP, GIF, JPEG, PNG or WebP) into an\n"
        "HTML file that holds one table: every pixel becomes a cell of its colour, and runs of\n"
        "one colour merge into larger cells. tesselka-cli does the same from the command line."_s);
    parser.addHelpOption();
    // -V and --version, as tesselka-cli takes them; Qt's own version option would add -v, which
    // the command line does not know.
    parser.addOption(QCommandLineOption({u"V"_s, u"version"_s}, u"Displays version information."_s));
    parser.addPositionalArgument(
        u"picture"_s,
        u"The picture to start with: its full path goes into the path box, and the lists show "
        "its folder with the picture selected."_s,
        u"[picture]"_s);
    // "-style" is one option, as Qt's own options are written, not -s -t -y -l -e: otherwise
    // the "v" of "-reverse" would read as --version before QApplication has taken it out.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// The parser's error in tesselka-cli's words: "unknown option '--bogus'", naming the option as it
// was typed, where Qt says "Unknown option 'bogus'.".
QString ErrorInOurWords(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        for (const QString &word : arguments.mid(1)) {
            if (word == u"--"_s)
                break;
            QString name = word;
            while (name.startsWith(u'-'))
                name.remove(0, 1);
            if (word.startsWith(u'-') && name.section(u'=', 0, 0) == unknown.constFirst())
                return u"unknown option '%1'"_s.arg(word.section(u'=', 0, 0));
        }
        return u"unknown option '--%1'"_s.arg(unknown.constFirst());
    }
    QString text = parser.errorText();
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

WindowCommandLine ReadWindowCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    Describe(parser);
    const bool parsed = parser.parse(arguments);

    WindowCommandLine line;
    if (parser.isSet(u"help"_s)) {
        line.request = WindowCommandLine::Request::Help;
    } else if (parser.isSet(u"help-all"_s)) {
        line.request = WindowCommandLine::Request::HelpAll;
    } else if (parser.isSet(u"version"_s)) {
        line.request = WindowCommandLine::Request::Version;
    } else if (!parsed) {
        line.request = WindowCommandLine::Request::UsageError;
        line.error = ErrorInOurWords(parser, arguments);
    } else if (parser.positionalArguments().size() > 1) {
        line.request = WindowCommandLine::Request::UsageError;
        line.error = u"only one picture can be opened, but %1 were given"_s.arg(
            parser.positionalArguments().size());
    } else if (!parser.positionalArguments().isEmpty()) {
        line.picture = parser.positionalArguments().constFirst();
    }
    return line;
}

QString WindowHelpText(const QString &programName)
{
    QCommandLineParser parser;
    Describe(parser);
    // Without a QCoreApplication, Qt's usage line has no program name to show.
    QString text = parser.helpText();
    text.replace(0, text.indexOf(u'\n'), u"Usage: %1 [options] [picture]"_s.arg(programName));
    return text;
}

void ShowHelpWithQtOptions()
{
    QCommandLineParser parser;
    Describe(parser);
    parser.process(QCoreApplication::arguments());
    std::exit(EXIT_SUCCESS); // process() has printed the help and exited already
}

QString WindowVersionText()
{
    return u"%1 %2\n"_s.arg(QCoreApplication::applicationName(),
                            QCoreApplication::applicationVersion());
}

} // namespace tesselka
