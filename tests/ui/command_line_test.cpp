/*
 * Tests the command line of the window program at two levels. Some tests call its functions in
 * this process: the reader of arguments, the filter for Qt's options, the help text, the icon, the
 * identity and Form1::OpenPicture. The others start the built program through RunWindowProgram,
 * with the display variables taken out of its environment, and check exit code, stdout and stderr.
 * Between them they fix the exit codes: 0 for help and version, 1 for a failure at run time, 2 for
 * a usage error. Each test row gets a fresh folder of pictures from init().
 */
#include "tests/ui/test_support.h"
#include "ui/app_identity.h"
#include "ui/dir_list_box.h"
#include "ui/file_list_box.h"
#include "ui/form1.h"
#include "ui/qt_options.h"
#include "ui/window_command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using tesselka::Form1;
using tesselka::ReadWindowCommandLine;
using tesselka::WindowCommandLine;
using tesselka::test::Child;
using tesselka::test::MessageBoxCatcher;
using tesselka::test::WriteDistinctPicture;
using Request = tesselka::WindowCommandLine::Request;

namespace {

// How one run of the built window program ended.
struct Run
{
    int exitCode = -1; // -1 when it did not exit normally
    // Empty when stdout went to a file or the program did not finish in time.
    QString out;
    QString err;
};

// Runs the built tesselka as a terminal without a display would: no DISPLAY, no WAYLAND_DISPLAY,
// no platform chosen, unless `platform` names one or `display` is DISPLAY. `out` is read unless
// `outFile` takes stdout.
Run RunWindowProgram(const QStringList &arguments, const QString &platform = {},
                     const QString &outFile = {}, const QString &display = {})
{
    // Starts from the test's own environment, so that whatever else the program needs to start,
    // such as library paths, stays in place.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.remove(u"XDG_RUNTIME_DIR"_s); // where a Wayland compositor's socket would be
    // Set after the removals above, so that the caller's arguments alone decide which platform and
    // display the program sees.
    if (!platform.isEmpty())
        environment.insert(u"QT_QPA_PLATFORM"_s, platform);
    if (!display.isEmpty())
        environment.insert(u"DISPLAY"_s, display);
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!outFile.isEmpty())
        process.setStandardOutputFile(outFile);
    process.start(QStringLiteral(TESSELKA_WINDOW_PATH), arguments);
    Run run;
    // Also false when the program could not be started. Either way the caller gets the untouched
    // Run, with exit code -1 and no output. The second wait lets the killed process end before
    // `process` is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash leaves -1 in place, while the output up to it is still read below, for the failure
    // message.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

// Qt Test finds the private slots through the meta-object, which is why the class needs Q_OBJECT
// and the .moc include at the end. A slot whose name ends in _data fills the table for the test of
// the same name, which then runs once per row, with init() before and cleanup() after each row.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsTheArguments_data();
    void readsTheArguments();
    void qtOptionsAreTakenOut_data();
    void qtOptionsAreTakenOut();
    void helpShowsTheProgramItsOptionsAndThePicture();

    void openPictureFillsThePathAndTheChooser_data();
    void openPictureFillsThePathAndTheChooser();
    void openPictureInAMissingFolderKeepsTheLists();

    void iconIsTheDrawingInEverySize();
    void identityNamesTheDesktopEntry();

    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void helpIntoAFullDiskFails();
    void usageErrorsExitWithTwo_data();
    void usageErrorsExitWithTwo();
    void aPictureWithoutADisplayFailsInOneLine();

private:
    // Owned from init() to cleanup(); resetting it deletes the folder and its pictures.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root; // m_dir's path, absolute and clean
    // The working folder before the test, which cleanup() restores because some tests move into
    // m_root.
    QString m_startFolder;
};

void CommandLineTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Links are resolved because the system reports the working folder without them. Were the
    // temporary folder reached through a link, a path made from a relative name would not begin
    // with m_root, and the comparisons would fail.
    m_root = QDir::cleanPath(QFileInfo(m_dir->path()).canonicalFilePath());
    QVERIFY(QDir(m_root).mkpath(u"pics"_s));
    QVERIFY(WriteDistinctPicture(m_root + u"/pics/cat.bmp"_s, 3, 2));
    QVERIFY(WriteDistinctPicture(m_root + u"/pics/dog.tif"_s, 3, 2)); // a BMP by its content
    QVERIFY(WriteDistinctPicture(m_root + u"/pics/emu.bmp"_s, 3, 2));
    m_startFolder = QDir::currentPath();
}

void CommandLineTest::cleanup()
{
    // Leaves the folder before it is deleted: some systems refuse to remove a working folder, and
    // on others the next test would start in one that is gone.
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

void CommandLineTest::readsTheArguments_data()
{
    // The first argument is the program's own name, as in QCoreApplication::arguments(), so even
    // the "nothing" row has one entry.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("error"); // a part of the error text

    // clang-format off
    QTest::newRow("nothing")           << QStringList{u"tesselka"_s}                                << Request::Window     << u""_s        << u""_s;
    QTest::newRow("a picture")         << QStringList{u"tesselka"_s, u"cat.bmp"_s}                  << Request::Window     << u"cat.bmp"_s << u""_s;
    QTest::newRow("after --")          << QStringList{u"tesselka"_s, u"--"_s, u"--help"_s}          << Request::Window     << u"--help"_s  << u""_s;
    QTest::newRow("--help")            << QStringList{u"tesselka"_s, u"--help"_s}                   << Request::Help       << u""_s        << u""_s;
    QTest::newRow("-h")                << QStringList{u"tesselka"_s, u"-h"_s}                       << Request::Help       << u""_s        << u""_s;
    // Two pictures and an unknown option are each an error on their own, yet a request for help
    // anywhere in the line wins and leaves the error text empty.
    QTest::newRow("help over errors")  << QStringList{u"tesselka"_s, u"a.bmp"_s, u"b.bmp"_s, u"--bogus"_s, u"--help"_s} << Request::Help << u""_s << u""_s;
    QTest::newRow("--help-all")        << QStringList{u"tesselka"_s, u"--help-all"_s}               << Request::HelpAll    << u""_s        << u""_s;
    QTest::newRow("--version")         << QStringList{u"tesselka"_s, u"--version"_s}                << Request::Version    << u""_s        << u""_s;
    QTest::newRow("-V")                << QStringList{u"tesselka"_s, u"-V"_s}                       << Request::Version    << u""_s        << u""_s;
    QTest::newRow("-v is no option")   << QStringList{u"tesselka"_s, u"-v"_s}                       << Request::UsageError << u""_s        << u"unknown option '-v'"_s;
    QTest::newRow("Qt option, version") << QStringList{u"tesselka"_s, u"-style=Windows"_s, u"--version"_s} << Request::Version << u""_s  << u""_s;
    // Qt's own option, read before QApplication has taken it out: one unknown option, not
    // -r -e -v -e -r -s -e, whose "v" would be --version.
    QTest::newRow("-reverse")          << QStringList{u"tesselka"_s, u"-reverse"_s}                 << Request::UsageError << u""_s        << u"reverse"_s;
    QTest::newRow("unknown option")    << QStringList{u"tesselka"_s, u"--bogus"_s, u"cat.bmp"_s}    << Request::UsageError << u""_s        << u"bogus"_s;
    QTest::newRow("two pictures")      << QStringList{u"tesselka"_s, u"cat.bmp"_s, u"dog.bmp"_s}    << Request::UsageError << u""_s        << u"only one picture can be opened, but 2"_s;
    // clang-format on
}

void CommandLineTest::readsTheArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, request);
    QFETCH(QString, picture);
    QFETCH(QString, error);

    const WindowCommandLine line = ReadWindowCommandLine(arguments);
    QCOMPARE(line.request, request);
    QCOMPARE(line.picture, picture);
    // An empty `error` needs its own check: every string contains the empty one, so contains()
    // would let an unexpected error pass.
    if (error.isEmpty())
        QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
    else
        QVERIFY2(line.error.contains(error), qPrintable(line.error));
}

void CommandLineTest::qtOptionsAreTakenOut_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("left");

    const QString t = u"tesselka"_s;
    // clang-format off
    QTest::newRow("none")             << QStringList{t, u"a.bmp"_s}                                 << QStringList{t, u"a.bmp"_s};
    // These options take the next argument as their value, so four arguments go and the program
    // name and the picture stay.
    QTest::newRow("with values")      << QStringList{t, u"-platform"_s, u"xcb"_s, u"-style"_s, u"Fusion"_s, u"a.bmp"_s}
                                      << QStringList{t, u"a.bmp"_s};
    QTest::newRow("two dashes")       << QStringList{t, u"--platform"_s, u"offscreen"_s, u"a.bmp"_s} << QStringList{t, u"a.bmp"_s};
    // With the value after the equals sign nothing more is taken, so a.bmp stays.
    QTest::newRow("after equals")     << QStringList{t, u"-style=Fusion"_s, u"--stylesheet=a.qss"_s, u"a.bmp"_s}
                                      << QStringList{t, u"a.bmp"_s};
    // Flags have no value: the argument after -reverse is kept, and a flag behind the picture is
    // still found.
    QTest::newRow("flags")            << QStringList{t, u"-reverse"_s, u"a.bmp"_s, u"-widgetcount"_s} << QStringList{t, u"a.bmp"_s};
    // -title takes whatever comes next, even when it looks like a picture.
    QTest::newRow("a picture named like a value") << QStringList{t, u"-title"_s, u"a.bmp"_s} << QStringList{t};
    // The "--" itself must stay too, or a later reader of the list would take -reverse for an
    // option again.
    QTest::newRow("not after --")     << QStringList{t, u"--"_s, u"-reverse"_s}                      << QStringList{t, u"--"_s, u"-reverse"_s};
    // Qt reads the value of -platform only from the next argument, so the form with an equals sign
    // is left in place like any unknown option.
    QTest::newRow("unknown stays")    << QStringList{t, u"--bogus"_s, u"-platform=xcb"_s}            << QStringList{t, u"--bogus"_s, u"-platform=xcb"_s};
    // clang-format on
}

void CommandLineTest::qtOptionsAreTakenOut()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, left);
    QCOMPARE(tesselka::WithoutQtOptions(arguments), left);
}

void CommandLineTest::helpShowsTheProgramItsOptionsAndThePicture()
{
    // The name passed in is the one that the usage line shows.
    const QString help = tesselka::WindowHelpText(u"tesselka"_s);
    QVERIFY2(help.startsWith(u"Usage: tesselka [options] [picture]\n"_s), qPrintable(help));
    for (const QString &part : {u"--help"_s, u"--version"_s, u"picture"_s, u"HTML"_s})
        QVERIFY2(help.contains(part), qPrintable(part));
}

void CommandLineTest::openPictureFillsThePathAndTheChooser_data()
{
    QTest::addColumn<QString>("given");    // relative to m_root unless absolute
    QTest::addColumn<QString>("fullPath"); // relative to m_root
    QTest::addColumn<QString>("selected"); // the name the file list selects

    // clang-format off
    QTest::newRow("absolute")          << u"<root>/pics/cat.bmp"_s        << u"pics/cat.bmp"_s << u"cat.bmp"_s;
    // Resolved against the working folder, which the test sets to m_root.
    QTest::newRow("relative")          << u"pics/emu.bmp"_s               << u"pics/emu.bmp"_s << u"emu.bmp"_s;
    QTest::newRow("with dots")         << u"./pics/../pics/cat.bmp"_s     << u"pics/cat.bmp"_s << u"cat.bmp"_s;
    // A file that the list's picture patterns leave out still goes into the path box.
    QTest::newRow("outside the filter") << u"pics/dog.tif"_s              << u"pics/dog.tif"_s << u""_s;
    // A picture that is not there is reported by "Create", as a typed path is.
    QTest::newRow("missing picture")   << u"pics/yak.bmp"_s               << u"pics/yak.bmp"_s << u""_s;
    // clang-format on
}

void CommandLineTest::openPictureFillsThePathAndTheChooser()
{
    QFETCH(QString, given);
    QFETCH(QString, fullPath);
    QFETCH(QString, selected);

    QVERIFY(QDir::setCurrent(m_root));
    // In place before the form, so that a message box opened while the form is built or takes the
    // picture is counted as well.
    MessageBoxCatcher messages;
    Form1 form;
    // The rows are written before init() makes the folder, so they hold <root> in place of its
    // path, and it is filled in here.
    form.OpenPicture(given.replace(u"<root>"_s, m_root));
    form.show();

    QCOMPARE(Child<QLineEdit>(form, "Text1")->text(), m_root + u'/' + fullPath);
    // Both lists move to the picture's folder in every row, even when the file list has nothing to
    // select there.
    QCOMPARE(Child<tesselka::DirListBox>(form, "Dir1")->Path(), m_root + u"/pics"_s);
    QCOMPARE(Child<tesselka::FileListBox>(form, "File1")->Path(), m_root + u"/pics"_s);
    QCOMPARE(Child<tesselka::FileListBox>(form, "File1")->FileName(), selected);
    QCOMPARE(messages.boxes.size(), 0);
}

void CommandLineTest::openPictureInAMissingFolderKeepsTheLists()
{
    // Gives the lists a known folder to start in, the one they must still show at the end.
    QVERIFY(QDir::setCurrent(m_root));
    MessageBoxCatcher messages;
    Form1 form;
    // Unlike the "missing picture" row, here the folder is missing as well, so the lists have
    // nowhere to go. The path box takes the text all the same.
    form.OpenPicture(m_root + u"/nowhere/cat.bmp"_s);
    form.show();

    QCOMPARE(Child<QLineEdit>(form, "Text1")->text(), m_root + u"/nowhere/cat.bmp"_s);
    QCOMPARE(Child<tesselka::DirListBox>(form, "Dir1")->Path(), m_root);
    QCOMPARE(Child<tesselka::FileListBox>(form, "File1")->Path(), m_root);
    QCOMPARE(messages.boxes.size(), 0);
}

void CommandLineTest::iconIsTheDrawingInEverySize()
{
    const QIcon icon = tesselka::ApplicationIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Checked apart from the pixmap, because QIcon can scale a larger image down and so hide a
        // size that is missing.
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The large blue cell at the top left of the drawing (x 10-62, y 10-44 of 128), and the
        // empty corner outside the table's frame.
        const QPoint inBlueCell(size * 30 / 128, size * 24 / 128);
        // The point lies well inside the cell, away from edges that smoothing blends. At size 16
        // the integer division gives (3, 3), in a cell of about 1.25-7.75 by 1.25-5.5; at 256 it
        // gives (60, 48).
        QCOMPARE(image.pixelColor(inBlueCell).name(), u"#3584e4"_s);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }
}

void CommandLineTest::identityNamesTheDesktopEntry()
{
    // Sets values that belong to the whole process, so they stay set for the tests that run after
    // this one.
    tesselka::SetApplicationIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), u"io.github.tesselka.Tesselka"_s);
    QCOMPARE(QCoreApplication::applicationName(), u"tesselka"_s);
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(TESSELKA_VERSION));
}

void CommandLineTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start"); // how stdout starts
    QTest::addColumn<QString>("holds"); // what else it holds

    // Starts with "tesselka " where the help starts with "Usage:", which is how the test tells the
    // two kinds of row apart.
    const QString version = u"tesselka " TESSELKA_VERSION "\n"_s;
    // clang-format off
    QTest::newRow("--help")        << QStringList{u"--help"_s}                   << u"Usage: tesselka [options] [picture]\n"_s << u"--version"_s;
    QTest::newRow("-h, a picture") << QStringList{u"cat.bmp"_s, u"-h"_s}        << u"Usage: tesselka [options] [picture]\n"_s << u"picture"_s;
    // --platform is one of Qt's options, so finding it shows that the long help lists those too.
    QTest::newRow("--help-all")    << QStringList{u"--help-all"_s}               << u"Usage: tesselka [options] [picture]\n"_s << u"--platform"_s;
    QTest::newRow("--version")     << QStringList{u"--version"_s}                << version                                   << u""_s;
    // The xcb platform cannot start without a display, so success here shows that the version is
    // printed before any platform is loaded.
    QTest::newRow("-V, Qt option") << QStringList{u"-platform"_s, u"xcb"_s, u"-V"_s} << version                              << u""_s;
    // clang-format on
}

void CommandLineTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    QFETCH(QString, holds);

    const Run run = RunWindowProgram(arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(start), qPrintable(run.out));
    QVERIFY2(run.out.contains(holds), qPrintable(run.out));
    // The version has to be the whole output. Its rows leave `holds` empty, which contains()
    // accepts for any text.
    if (start.startsWith(u"tesselka "_s))
        QCOMPARE(run.out, start);
}

void CommandLineTest::helpIntoAFullDiskFails()
{
    // On Linux each write to this device fails as if the disk were full.
    if (!QFileInfo::exists(u"/dev/full"_s))
        QSKIP("this system has no /dev/full");
    for (const QString &option : {u"--help"_s, u"--version"_s}) {
        // A text this short can wait in a buffer until it is flushed, so the failure may show only
        // at the end of the program; exit code 1 requires that it is noticed even then.
        const Run run = RunWindowProgram({option}, {}, u"/dev/full"_s);
        QCOMPARE(run.exitCode, 1);
        // The system's reason follows the colon and may vary in its wording, so only the start is
        // compared.
        QVERIFY2(run.err.startsWith(u"tesselka: cannot write standard output: "_s),
                 qPrintable(run.err));
    }
}

void CommandLineTest::usageErrorsExitWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << u"tesselka: unknown option '--bogus'"_s;
    // The message names the option without its value: '--bogus' for --bogus=1.
    QTest::newRow("unknown option with a value")
        << QStringList{u"a.bmp"_s, u"--bogus=1"_s} << u"tesselka: unknown option '--bogus'"_s;
    QTest::newRow("-v") << QStringList{u"-v"_s} << u"tesselka: unknown option '-v'"_s;
    QTest::newRow("two pictures") << QStringList{u"a.bmp"_s, u"b.bmp"_s}
                                  << u"tesselka: only one picture can be opened, but 2 were given"_s;
    // Five arguments, but -style with its value and -reverse are Qt's, which leaves two to count
    // as pictures.
    QTest::newRow("Qt's options, two pictures")
        << QStringList{u"-style"_s, u"Fusion"_s, u"a.bmp"_s, u"-reverse"_s, u"b.bmp"_s}
        << u"tesselka: only one picture can be opened, but 2 were given"_s;
}

void CommandLineTest::usageErrorsExitWithTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // On a platform, and without a display: decided before any window or QApplication exists.
    for (const QString &platform : {u"offscreen"_s, QString()}) {
        const Run run = RunWindowProgram(arguments, platform);
        QCOMPARE(run.exitCode, 2);
        // Compared as a whole, so that even one warning from Qt on stderr fails the test.
        QCOMPARE(run.err, message + u"\nTry 'tesselka --help' for more information.\n"_s);
        QCOMPARE(run.out, QString());
    }
}

void CommandLineTest::aPictureWithoutADisplayFailsInOneLine()
{
    // The picture exists, so that the display is the one thing the program lacks.
    const QString picture = m_root + u"/pics/cat.bmp"_s;
    const Run none = RunWindowProgram({picture});
    QCOMPARE(none.exitCode, 1);
    QCOMPARE(none.err, u"tesselka: cannot open the window: no display (neither DISPLAY nor "
                       "WAYLAND_DISPLAY is set); tesselka-cli converts without one\n"_s);
    // A display that is named but not there: Qt's platform fails, and the program says so itself.
    const Run gone = RunWindowProgram({picture}, {}, {}, u":97"_s);
    // Qt by itself ends the process with an abort when no platform can start; that would be no
    // normal exit and show as -1 here.
    QCOMPARE(gone.exitCode, 1);
    QVERIFY2(gone.err.startsWith(u"tesselka: cannot open the window: "_s), qPrintable(gone.err));
    // One line break means one line: Qt's own messages about the platform must not reach stderr
    // beside the program's.
    QCOMPARE(gone.err.count(u'\n'), 1);
}

// Returns what qExec returns, 0 when every test passed. The tests build widgets and nothing here
// makes a QApplication, so the caller must have one in place first.
int RunCommandLineTests(int argc, char *argv[])
{
    CommandLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "command_line_test.moc"
