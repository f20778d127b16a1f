#include "machine/usable_cores.h"
#include "tests/ui/shown_form.h"
#include "tests/ui/test_support.h"
#include "ui/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using tesselka::Form1;
using tesselka::RunPacing;
using tesselka::test::Child;
using tesselka::test::EachTurn;
using tesselka::test::MessageBoxCatcher;
using tesselka::test::ShowCounter;
using tesselka::test::ShownForm;
using tesselka::test::WriteDistinctPicture;

namespace {

// Every run hands control to the window at each of its yields, so that what a test does "during
// a run" happens inside it, whatever the speed of the machine.
constexpr RunPacing kEveryYield{1, 0};

// A flat picture whose exact table differs from what the span merges make of it, with any of the
// window's merge boxes, and from the table without merging: a run that took the merge boxes,
// or that was no exact run at all, writes another file.
// clang-format off
const char *const kBlocks[] = {
    "AAAAAABB",
    "AAAAAABB",
    "AACCCCBB",
    "AACCCCBB",
    "DDDDDDDD",
    "DDEDDDDD",
};
// clang-format on

// Writes kBlocks with every letter as a square of `scale` x `scale` pixels.
bool WriteBlocks(const QString &path, int scale = 1)
{
    const int width = int(qstrlen(kBlocks[0])) * scale;
    const int height = int(std::size(kBlocks)) * scale;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int letter = kBlocks[y / scale][x / scale] - 'A';
            image.setPixel(x, y, qRgb(40 * letter, 255 - 50 * letter, 90 + 30 * letter));
        }
    }
    return image.save(path, "BMP");
}

QByteArray BytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the built tesselka-cli with these arguments; returns its exit code, -1 when it did not end.
int RunCli(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TESSELKA_CLI_PATH), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList CaptionsOf(const QMenu *menu)
{
    QStringList captions;
    for (const QAction *action : menu->actions())
        captions.append(action->text());
    return captions;
}

// The threads of this process: the test's own and those that Qt and the engine started.
qsizetype ThreadsOfThisProcess()
{
    return QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Check boxes to check and option buttons to select ("Check1", "Option2"), and number boxes with
// what to type into them ("Text2=3").
void SetControls(Form1 &form, const QStringList &buttons, const QStringList &texts)
{
    for (const QString &name : buttons) {
        auto *button = Child<QAbstractButton>(form, name.toLatin1().constData());
        QVERIFY2(button, qPrintable(name));
        button->setChecked(true);
    }
    for (const QString &text : texts) {
        const QStringList nameAndValue = text.split(u'=');
        auto *box = Child<QLineEdit>(form, nameAndValue[0].toLatin1().constData());
        QVERIFY2(box, qPrintable(text));
        box->setText(nameAndValue[1]);
    }
}

// How the user asks for the menu of "Create".
enum Way {
    RightClick,        // on the button, away from its corner
    MenuKey,           // the context-menu key, while the button has the focus
    ShiftF10,          // the same
    SystemRequest,     // what the system sends for the context-menu key (X11, Windows)
    MenuKeyAndSystem,  // the key and the system's request after it, as X11 sends both
    F10,               // F10 alone: no menu
    ShiftF10InPathBox, // Shift+F10 while the path box has the focus: not this menu
};

} // namespace

class CreateMenuTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuOpensAtCreate_data();
    void menuOpensAtCreate();
    void entriesWriteWhatTheirRunsWrite_data();
    void entriesWriteWhatTheirRunsWrite();
    void withinSizeWritesWhatTheCommandLineWrites_data();
    void withinSizeWritesWhatTheCommandLineWrites();
    void withinSizeKeepsTheSizeAndCanBeCancelled();
    void duringARun_data();
    void duringARun();
    void closingStopsAnExactRunAndItsThreads();

private:
    // Opens the menu with a right-click on "Create" and clicks the entry `action`; returns when
    // what the entry started has returned.
    static void ChooseFromMenu(Form1 &form, const char *action);
    QString InDir(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void CreateMenuTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void CreateMenuTest::cleanup()
{
    m_dir.reset();
}

void CreateMenuTest::ChooseFromMenu(Form1 &form, const char *action)
{
    auto *menu = Child<QMenu>(form, "Menu1");
    QTest::mouseClick(Child<QPushButton>(form, "Command1"), Qt::RightButton, {}, QPoint(20, 8));
    QVERIFY(menu->isVisible());
    QAction *entry = menu->findChild<QAction *>(QLatin1StringView(action));
    QVERIFY(entry);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    QVERIFY(!menu->isVisible());
}

void CreateMenuTest::menuOpensAtCreate_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("opens");

    QTest::newRow("right-click") << int(RightClick) << true;
    QTest::newRow("context-menu key") << int(MenuKey) << true;
    QTest::newRow("Shift+F10") << int(ShiftF10) << true;
    QTest::newRow("the system's request") << int(SystemRequest) << true;
    QTest::newRow("the key and the system's request") << int(MenuKeyAndSystem) << true;
    QTest::newRow("F10") << int(F10) << false;
    QTest::newRow("Shift+F10 in the path box") << int(ShiftF10InPathBox) << false;
}

// The menu opens, once, where the user looks: at the pointer for a right-click, below the button
// for the keyboard. It lists the two entries, and opening or dismissing it starts no run.
void CreateMenuTest::menuOpensAtCreate()
{
    QFETCH(int, way);
    QFETCH(bool, opens);

    QVERIFY(WriteDistinctPicture(InDir(u"keys.bmp"_s), 12, 8));
    const auto form = ShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    Child<QLineEdit>(*form, "Text1")->setText(InDir(u"keys.bmp"_s));
    auto *command1 = Child<QPushButton>(*form, "Command1");
    auto *menu = Child<QMenu>(*form, "Menu1");
    QVERIFY(menu);
    int shows = 0;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] { ++shows; });
    int presses = 0;
    QObject::connect(command1, &QPushButton::clicked, command1, [&] { ++presses; });
    const QPoint pointer(20, 8);
    const QPoint belowButton = command1->mapToGlobal(QPoint(0, command1->height()));
    QWidget *focus = way == ShiftF10InPathBox ? Child<QWidget>(*form, "Text1") : command1;
    focus->setFocus(Qt::TabFocusReason);
    QVERIFY(focus->hasFocus());
    const QPoint middle(command1->width() / 2, 8);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, command1->mapToGlobal(middle));

    // Keys go to the window, as the system delivers them, and from there to the focus.
    QWindow *window = form->windowHandle();
    switch (Way(way)) {
    case RightClick:
        QTest::mouseClick(command1, Qt::RightButton, {}, pointer);
        break;
    case MenuKey:
        QTest::keyClick(window, Qt::Key_Menu);
        break;
    case ShiftF10:
    case ShiftF10InPathBox:
        QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
        break;
    case SystemRequest:
        QApplication::sendEvent(command1, &request);
        break;
    case MenuKeyAndSystem:
        QTest::keyClick(window, Qt::Key_Menu);
        QApplication::sendEvent(command1, &request);
        break;
    case F10:
        QTest::keyClick(window, Qt::Key_F10);
        break;
    }

    QCOMPARE(menu->isVisible(), opens);
    QCOMPARE(shows, opens ? 1 : 0);
    if (opens) {
        QCOMPARE(QApplication::activePopupWidget(), menu);
        QCOMPARE(CaptionsOf(menu), QStringList({u"Create"_s, u"Create Exact Table"_s,
                                                 u"Create Table Within Size\u2026"_s}));
        QCOMPARE(menu->pos(), way == RightClick ? command1->mapToGlobal(pointer) : belowButton);
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(!menu->isVisible());
        QCOMPARE(QApplication::focusWidget(), command1); // back where the user was
    }
    QCOMPARE(presses, 0);
    QVERIFY(!QFileInfo::exists(InDir(u"keys.html"_s)));
    QVERIFY(!form->IsRunning());
}

void CreateMenuTest::entriesWriteWhatTheirRunsWrite_data()
{
    QTest::addColumn<QStringList>("buttons");    // checked or selected in the window
    QTest::addColumn<QStringList>("texts");      // typed into the number boxes
    QTest::addColumn<QStringList>("cliOptions"); // the same text options for tesselka-cli --exact

    // Every row but the first sets merge boxes and priority that tesselka-cli refuses with
    // --exact; the exact table must not see them.
    // clang-format off
    QTest::newRow("defaults")
        << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("every merge box, rowspan first")
        << QStringList{u"Check1"_s, u"Check2"_s, u"Check4"_s, u"Check5"_s, u"Check7"_s, u"Option2"_s}
        << QStringList{} << QStringList{};
    QTest::newRow("skip lines, and every text option")
        << QStringList{u"Check4"_s, u"Check5"_s, u"Check3"_s, u"Check6"_s, u"Option2"_s, u"Option4"_s}
        << QStringList{u"Text2=3"_s, u"Text3=2"_s, u"Text4=1"_s, u"Text5=2"_s, u"Text6=1"_s}
        << QStringList{u"--width"_s, u"3"_s, u"--height"_s, u"2"_s, u"--border"_s, u"1"_s,
                       u"--cell-spacing"_s, u"2"_s, u"--cell-padding"_s, u"1"_s, u"--quotes"_s,
                       u"--netscape"_s, u"--letters"_s, u"little"_s};
    QTest::newRow("no cell size, no colspan, no bothspan")
        << QStringList{u"Check8"_s, u"Check1"_s, u"Check7"_s}
        << QStringList{} << QStringList{u"--no-cell-size"_s};
    // clang-format on
}

// "Create" from the menu writes what a press writes; "Create Exact Table" writes what
// tesselka-cli --exact writes with the same text options, whatever the merge boxes say.
void CreateMenuTest::entriesWriteWhatTheirRunsWrite()
{
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, cliOptions);

    for (const QString &name : {u"menu"_s, u"press"_s, u"exact"_s, u"cli"_s})
        QVERIFY(WriteBlocks(InDir(name + u".bmp"_s)));
    const auto form = ShownForm();
    SetControls(*form, buttons, texts);
    auto *text1 = Child<QLineEdit>(*form, "Text1");
    MessageBoxCatcher messages;

    text1->setText(InDir(u"menu.bmp"_s));
    ChooseFromMenu(*form, "Menu1Create");
    text1->setText(InDir(u"press.bmp"_s));
    QTest::mouseClick(Child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    text1->setText(InDir(u"exact.bmp"_s));
    ChooseFromMenu(*form, "Menu1CreateExact");
    QCOMPARE(RunCli(QStringList{u"--exact"_s} + cliOptions + QStringList{InDir(u"cli.bmp"_s)}), 0);

    QVERIFY(messages.boxes.isEmpty());
    const QByteArray fromMenu = BytesOf(InDir(u"menu.html"_s));
    const QByteArray pressed = BytesOf(InDir(u"press.html"_s));
    const QByteArray exact = BytesOf(InDir(u"exact.html"_s));
    QVERIFY(!pressed.isEmpty());
    QVERIFY(!exact.isEmpty());
    QCOMPARE(fromMenu, pressed);
    QCOMPARE(exact, BytesOf(InDir(u"cli.html"_s)));
    QVERIFY(exact != pressed); // the picture tells the two runs apart
    // The exact run is no run of the options: they still show as set, for the next press.
    for (const QString &name : buttons)
        QVERIFY(Child<QAbstractButton>(*form, name.toLatin1().constData())->isChecked());
}

namespace {

// Answers the size dialog that the next "Create Table Within Size…" opens, once it is open: with
// `kilobytes` and OK, or Cancel when it is 0. Stores in `shown` the value the dialog showed when
// it opened.
void AnswerSizeDialog(int kilobytes, int *shown = nullptr)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, kilobytes, shown] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return; // not open yet
        timer->stop();
        timer->deleteLater();
        QCOMPARE(dialog->objectName(), u"SizeDialog"_s);
        if (shown)
            *shown = dialog->intValue();
        if (kilobytes == 0) {
            dialog->reject();
            return;
        }
        dialog->setIntValue(kilobytes);
        dialog->accept();
    });
    timer->start(10);
}

} // namespace

// "Create Table Within Size…" writes what tesselka-cli --max-bytes writes with the size asked
// for and the same text options, whatever the merge boxes say.
void CreateMenuTest::withinSizeWritesWhatTheCommandLineWrites_data()
{
    entriesWriteWhatTheirRunsWrite_data();
}

void CreateMenuTest::withinSizeWritesWhatTheCommandLineWrites()
{
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, cliOptions);

    for (const QString &name : {u"within"_s, u"cli"_s})
        QVERIFY(WriteBlocks(InDir(name + u".bmp"_s), 4));
    const auto form = ShownForm();
    SetControls(*form, buttons, texts);
    MessageBoxCatcher messages;
    Child<QLineEdit>(*form, "Text1")->setText(InDir(u"within.bmp"_s));
    AnswerSizeDialog(8);
    ChooseFromMenu(*form, "Menu1CreateWithin");
    QCOMPARE(RunCli(QStringList{u"--max-bytes"_s, u"8KB"_s} + cliOptions
                    + QStringList{InDir(u"cli.bmp"_s)}),
             0);
    QVERIFY(messages.boxes.isEmpty());
    const QByteArray within = BytesOf(InDir(u"within.html"_s));
    QVERIFY(!within.isEmpty());
    QVERIFY(within.size() <= 8000);
    QCOMPARE(within, BytesOf(InDir(u"cli.html"_s)));
}

// The size asked for is offered again the next time; Cancel writes nothing.
void CreateMenuTest::withinSizeKeepsTheSizeAndCanBeCancelled()
{
    QVERIFY(WriteBlocks(InDir(u"p.bmp"_s)));
    const auto form = ShownForm();
    MessageBoxCatcher messages;
    Child<QLineEdit>(*form, "Text1")->setText(InDir(u"p.bmp"_s));
    int shown = 0;
    AnswerSizeDialog(0, &shown);
    ChooseFromMenu(*form, "Menu1CreateWithin");
    QCOMPARE(shown, 100); // the e-mail size, at first
    QVERIFY(!QFileInfo::exists(InDir(u"p.html"_s)));

    AnswerSizeDialog(7);
    ChooseFromMenu(*form, "Menu1CreateWithin");
    QVERIFY(QFileInfo::exists(InDir(u"p.html"_s)));
    AnswerSizeDialog(0, &shown);
    ChooseFromMenu(*form, "Menu1CreateWithin");
    QCOMPARE(shown, 7);
    QVERIFY(messages.boxes.isEmpty());
    QVERIFY(!form->IsRunning());
}

namespace {

// What the user does at the first turn of the run's events.
enum During {
    ChooseCreate, // "Create" from the menu, with another picture and other options
    ChooseExact,  // "Create Exact Table" from the menu, the same way
    PressCreate,  // the button pressed, the same way
};

} // namespace

void CreateMenuTest::duringARun_data()
{
    QTest::addColumn<bool>("exactRun"); // the run under way is an exact one
    QTest::addColumn<int>("during");

    QTest::newRow("exact run, Create chosen") << true << int(ChooseCreate);
    QTest::newRow("exact run, Create Exact Table chosen") << true << int(ChooseExact);
    QTest::newRow("exact run, Create pressed") << true << int(PressCreate);
    QTest::newRow("plain run, Create Exact Table chosen") << false << int(ChooseExact);
}

// During a run the menu's entries are a second press: ignored, the run keeps its picture and
// options.
void CreateMenuTest::duringARun()
{
    QFETCH(bool, exactRun);
    QFETCH(int, during);

    // 40 x 30: long enough for the user to act during it, and telling an exact run from another.
    QVERIFY(WriteBlocks(InDir(u"first.bmp"_s), 5));
    QVERIFY(WriteDistinctPicture(InDir(u"second.bmp"_s), 12, 8));
    const auto form = ShownForm(kEveryYield);
    auto *text1 = Child<QLineEdit>(*form, "Text1");
    auto *command1 = Child<QPushButton>(*form, "Command1");
    MessageBoxCatcher messages;
    ShowCounter runs(Child<QFrame>(*form, "Picture3")); // the panel shows once per run begun

    bool acted = false;
    bool runningAfterAction = false;
    EachTurn user([&] {
        if (acted || !form->IsRunning())
            return;
        acted = true;
        text1->setText(InDir(u"second.bmp"_s));
        Child<QLineEdit>(*form, "Text2")->setText(u"7"_s);
        Child<QCheckBox>(*form, "Check1")->setChecked(true);
        if (during == PressCreate)
            QTest::mouseClick(command1, Qt::LeftButton);
        else
            ChooseFromMenu(*form, during == ChooseCreate ? "Menu1Create" : "Menu1CreateExact");
        runningAfterAction = form->IsRunning();
    });
    text1->setText(InDir(u"first.bmp"_s));
    if (exactRun)
        ChooseFromMenu(*form, "Menu1CreateExact");
    else
        QTest::mouseClick(command1, Qt::LeftButton);
    user.Stop();

    QVERIFY(acted);
    QCOMPARE(runs.shows, 1);
    QVERIFY(!form->IsRunning());
    QVERIFY(messages.boxes.isEmpty());
    QVERIFY(!QFileInfo::exists(InDir(u"second.html"_s)));
    QVERIFY(runningAfterAction); // the window stayed in its run
    // The run kept the picture and the options of its start: its file is what tesselka-cli writes
    // with the defaults.
    QVERIFY(QFile::copy(InDir(u"first.bmp"_s), InDir(u"reference.bmp"_s)));
    QStringList arguments{InDir(u"reference.bmp"_s)};
    if (exactRun)
        arguments.prepend(u"--exact"_s);
    QCOMPARE(RunCli(arguments), 0);
    const QByteArray made = BytesOf(InDir(u"first.html"_s));
    QVERIFY(!made.isEmpty());
    QCOMPARE(made, BytesOf(InDir(u"reference.html"_s)));
}

// Closing the window stops an exact run as any other: nothing written, not even a temporary file,
// and none of the run's threads left. The picture is large enough for the run to share its passes
// out among threads (when the machine has cores for them), and the window closes in the tiling.
void CreateMenuTest::closingStopsAnExactRunAndItsThreads()
{
    QVERIFY(WriteBlocks(InDir(u"large.bmp"_s), 375)); // 3000 x 2250
    const qsizetype threadsBefore = ThreadsOfThisProcess();
    QVERIFY(threadsBefore > 0);
    const auto form = ShownForm(RunPacing{4096, 0});
    auto *progress = Child<QLabel>(*form, "Label6");
    qsizetype threadsInRun = 0;
    bool closed = false;
    bool openAfterClose = false;
    EachTurn user([&] {
        if (closed || !form->IsRunning())
            return;
        threadsInRun = qMax(threadsInRun, ThreadsOfThisProcess());
        // Of the exact run's three passes the tiling, the second, runs from 34% to 66%.
        static const QRegularExpression percent(u"\\((\\d+)%\\)"_s);
        const QRegularExpressionMatch match = percent.match(progress->text());
        if (!match.hasMatch() || match.captured(1).toInt() < 40)
            return;
        closed = true;
        form->close();
        openAfterClose = form->isVisible();
    });
    MessageBoxCatcher messages;
    Child<QLineEdit>(*form, "Text1")->setText(InDir(u"large.bmp"_s));
    ChooseFromMenu(*form, "Menu1CreateExact");
    user.Stop();

    QVERIFY(closed);
    QVERIFY(openAfterClose); // it waited for the run to stop
    QVERIFY(!form->isVisible());
    QVERIFY(!form->IsRunning());
    QVERIFY(messages.boxes.isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"large.bmp"_s});
    if (tesselka::UsableCores() >= 2)
        QVERIFY2(threadsInRun > threadsBefore, "the run used no threads of its own");
    QCOMPARE(ThreadsOfThisProcess(), threadsBefore);
}

int RunCreateMenuTests(int argc, char *argv[])
{
    CreateMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "create_menu_test.moc"
