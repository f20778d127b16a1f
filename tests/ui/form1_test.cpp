#include "ui/form1.h"

#include "engine/run/conversion.h"
#include "engine/settings/conversion_settings.h"
#include "engine/settings/settings_table.h"

#include "picture/picture_loader.h"
#include "tests/support/decoded_picture.h"
#include "tests/ui/shown_form.h"
#include "tests/ui/test_support.h"
#include "ui/dir_list_box.h"
#include "ui/drive_list_box.h"
#include "ui/file_list_box.h"
#include "ui/picture_box.h"
#include "ui/qt_adapter.h"
#include "ui/shape.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <unistd.h>

#include <cstdint>
#include <memory>

using namespace Qt::StringLiterals;
using tesselka::ConversionSettings;
using tesselka::Form1;
using tesselka::RunPacing;
using tesselka::test::Child;
using tesselka::test::EachTurn;
using tesselka::test::MessageBoxCatcher;
using tesselka::test::ShowCounter;
using tesselka::test::ShownForm;
using tesselka::test::WriteDistinctPicture;

namespace {

// Every run in these tests hands control to the window at each of its calls, so that what the
// tests do "during a run" happens at a yield of the run, whatever the speed of the machine.
constexpr RunPacing kEveryYield{1, 0};
// For larger pictures: fewer turns of the event loop, still many per pass.
constexpr RunPacing kOftenEnough{64, 0};

// The place of a control as the layout gives it: from the inner corner of a box with a frame,
// from the outer corner of the window and of the option frames.
QRect LayoutGeometry(const QWidget *widget)
{
    QRect geometry = widget->geometry();
    if (const auto *box = qobject_cast<const QFrame *>(widget->parentWidget()))
        geometry.translate(-box->contentsRect().topLeft());
    return geometry;
}

QString CaptionOf(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *box = qobject_cast<const QLineEdit *>(widget))
        return box->text();
    if (const auto *frame = qobject_cast<const QGroupBox *>(widget))
        return frame->title();
    return {};
}

// -1 for a control that cannot be checked.
int CheckedOf(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button || !button->isCheckable())
        return -1;
    return button->isChecked() ? 1 : 0;
}

QString Text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

// The whole record, field by field, so that a test compares all of it and names what differs.
QMap<QString, QString> FieldsOf(const ConversionSettings &s)
{
    QMap<QString, QString> fields{{u"ImagePath"_s, Text(s.ImagePath)}};
    for (const tesselka::Setting &setting : tesselka::kSettings)
        fields.insert(Text(std::string(setting.field)), Text(tesselka::ValueText(setting, s)));
    return fields;
}

// Types the text key by key. QTest::keyClicks passes Latin-1 only; the path boxes take any text.
void TypeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The file's lines, without their CR LF ends.
QStringList LinesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(u"\r\n"_s);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The message with %1 and %2, where it holds them, replaced by the picture and the HTML file.
QString Filled(QString message, const QString &picture, const QString &output)
{
    return message.replace(u"%1"_s, picture).replace(u"%2"_s, output);
}

QByteArray BytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshStart_data();
    void freshStart();
    void freshStartSettingsAreTheDefaults();
    void windowFrameAndBackground();
    void captionsFit_data();
    void captionsFit();
    void clickOnSharedPlaceTogglesOnlyCheck8();
    void focusMovesInLayoutOrder();
    void hiddenCheck7TakesNoFocus();
    void returnAndEnterPressCreate_data();
    void returnAndEnterPressCreate();
    void everyInputControlHasATooltip_data();
    void everyInputControlHasATooltip();
    void windowHasItsIcon();
    void settingsFollowTheControls_data();
    void settingsFollowTheControls();
    void runConvertsWholePictureAndShowsProgress();
    void emptyPathDoesNothing_data();
    void emptyPathDoesNothing();
    void failingRunShowsMessage_data();
    void failingRunShowsMessage();
    void pathsInMessagesReadAsPaths_data();
    void pathsInMessagesReadAsPaths();
    void widestPictureConverts();
    void picturesConvertAsOnTheCommandLine_data();
    void picturesConvertAsOnTheCommandLine();
    void secondCreateDuringRunIsIgnored();
    void closingDuringRunStopsItAndCloses();
    void stressDuringRun_data();
    void stressDuringRun();

private:
    // Types the path and presses "Create"; returns when the run has returned.
    static void Create(Form1 &form, const QString &path);
    QString InDir(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void Form1Test::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void Form1Test::cleanup()
{
    m_dir.reset();
}

void Form1Test::Create(Form1 &form, const QString &path)
{
    Child<QLineEdit>(form, "Text1")->setText(path);
    QTest::mouseClick(Child<QPushButton>(form, "Command1"), Qt::LeftButton);
}

void Form1Test::freshStart_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("checked"); // -1: not a check box or option button
    QTest::addColumn<bool>("shown");  // not hidden itself (Picture3's children lie in a hidden box)

    struct Row
    {
        const char *name;
        const char *parent;
        QRect geometry;
        const char16_t *caption;
        int checked;
        bool shown;
    };
    // clang-format off
    const Row rows[] = {
        {"Text1",    "Form1",    {8, 8, 233, 18},     u"",                      -1, true},
        {"Command1", "Form1",    {248, 8, 65, 17},    u"Create",                -1, true},
        {"Drive1",   "Form1",    {8, 32, 161, 20},    u"",                      -1, true},
        {"Dir1",     "Form1",    {8, 56, 161, 76},    u"",                      -1, true},
        {"File1",    "Form1",    {176, 32, 137, 102}, u"",                      -1, true},
        {"Check1",   "Form1",    {16, 136, 145, 17},  u"Not Use Colspan",        0, true},
        {"Check2",   "Form1",    {16, 152, 145, 17},  u"Not Use Rowspan",        0, true},
        {"Check3",   "Form1",    {16, 168, 145, 17},  u"Add Double Quotation",   0, true},
        {"Check4",   "Form1",    {16, 184, 145, 17},  u"Colspan Skip Top Line",  0, true},
        {"Check5",   "Form1",    {16, 200, 145, 17},  u"Rowspan Skip Left Line", 0, true},
        {"Check6",   "Form1",    {16, 216, 145, 17},  u"Netscape Navigator",     0, true},
        {"Check7",   "Form1",    {16, 232, 145, 17},  u"Not Use Bothspan",       0, true},
        {"Check8",   "Form1",    {16, 232, 145, 17},  u"Not Add Width/Height",   0, true},
        {"Label3",   "Form1",    {200, 136, 65, 17},  u"Border",                -1, true},
        {"Text4",    "Form1",    {272, 136, 33, 18},  u"0",                     -1, true},
        {"Label4",   "Form1",    {200, 152, 65, 17},  u"Cell Spacing",          -1, true},
        {"Text5",    "Form1",    {272, 152, 33, 18},  u"0",                     -1, true},
        {"Label5",   "Form1",    {200, 168, 65, 17},  u"Cell Padding",          -1, true},
        {"Text6",    "Form1",    {272, 168, 33, 18},  u"0",                     -1, true},
        {"Label1",   "Form1",    {200, 184, 65, 17},  u"Width",                 -1, true},
        {"Text2",    "Form1",    {272, 184, 33, 18},  u"1",                     -1, true},
        {"Label2",   "Form1",    {200, 200, 65, 17},  u"Height",                -1, true},
        {"Text3",    "Form1",    {272, 200, 33, 18},  u"1",                     -1, true},
        {"Label7",   "Form1",    {200, 216, 65, 17},  u"Color Merge",           -1, false},
        {"Text7",    "Form1",    {272, 216, 33, 18},  u"0",                     -1, false},
        {"Frame2",   "Form1",    {8, 256, 89, 57},    u"Letter",                -1, true},
        {"Option3",  "Frame2",   {8, 16, 65, 17},     u"Capital",                1, true},
        {"Option4",  "Frame2",   {8, 32, 65, 17},     u"Little",                 0, true},
        {"Frame1",   "Form1",    {104, 256, 89, 57},  u"Priority",              -1, true},
        {"Option1",  "Frame1",   {8, 16, 73, 17},     u"Colspan",                1, true},
        {"Option2",  "Frame1",   {8, 32, 73, 17},     u"Rowspan",                0, true},
        {"Picture2", "Form1",    {200, 224, 113, 89}, u"",                      -1, true},
        {"Picture1", "Picture2", {0, 0, 113, 89},     u"",                      -1, true},
        {"Picture3", "Form1",    {104, 104, 113, 41}, u"",                      -1, false},
        {"Label6",   "Picture3", {24, 8, 81, 17},     u"処理中(100%)",          -1, true},
        {"Shape1",   "Picture3", {6, 24, 100, 9},     u"",                      -1, true},
        {"Shape2",   "Picture3", {6, 24, 1, 9},       u"",                      -1, true},
    };
    // clang-format on
    for (const Row &row : rows) {
        QTest::newRow(row.name) << QString::fromLatin1(row.parent) << row.geometry
                                << QString::fromUtf16(row.caption) << row.checked << row.shown;
    }
}

void Form1Test::freshStart()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, checked);
    QFETCH(bool, shown);

    const auto form = ShownForm();
    const QByteArray name = QTest::currentDataTag();
    const QWidget *widget = Child<QWidget>(*form, name.constData());
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(LayoutGeometry(widget), geometry);
    QCOMPARE(CaptionOf(widget), caption);
    QCOMPARE(CheckedOf(widget), checked);
    QCOMPARE(!widget->isHidden(), shown);
}

void Form1Test::freshStartSettingsAreTheDefaults()
{
    const auto form = ShownForm();
    QCOMPARE(FieldsOf(form->CurrentSettings()), FieldsOf(ConversionSettings{}));
}

void Form1Test::windowFrameAndBackground()
{
    const auto form = ShownForm();
    QCOMPARE(form->windowTitle(), u"Tesselka"_s);
    QCOMPARE(form->size(), QSize(320, 320));
    QCOMPARE(form->minimumSize(), QSize(320, 320));
    QCOMPARE(form->maximumSize(), QSize(320, 320));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Drawn, not only set: the strip left of the controls and the gap between the option rows.
    const QImage drawn = form->grab().toImage();
    QCOMPARE(QColor(drawn.pixel(3, 3)), QColor(192, 192, 192));
    QCOMPARE(QColor(drawn.pixel(3, 200)), QColor(192, 192, 192));
    QCOMPARE(QColor(drawn.pixel(315, 150)), QColor(192, 192, 192));
}

void Form1Test::captionsFit_data()
{
    QTest::addColumn<QString>("text"); // what the control must show whole; empty: its caption

    for (const char *name :
         {"Check1",  "Check2",  "Check3",  "Check4",  "Check5",   "Check6", "Check7",
          "Check8",  "Label1",  "Label2",  "Label3",  "Label4",   "Label5", "Label7",
          "Option1", "Option2", "Option3", "Option4", "Command1", "Frame1", "Frame2"})
        QTest::newRow(name) << QString();
    // The widest progress text the panel shows.
    QTest::newRow("Label6") << u"処理中(100%)"_s;
}

void Form1Test::captionsFit()
{
    QFETCH(QString, text);

    const auto form = ShownForm();
    auto *widget = Child<QWidget>(*form, QTest::currentDataTag());
    QVERIFY(widget);
    if (auto *label = qobject_cast<QLabel *>(widget); label && !text.isEmpty())
        label->setText(text);
    const QString caption = CaptionOf(widget);
    const QFontMetrics metrics = widget->fontMetrics();
    QVERIFY2(metrics.height() <= 17, qPrintable(u"font height %1"_s.arg(metrics.height())));

    int needed = 0;
    if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget)) {
        needed = widget->sizeHint().width(); // the indicator, the gap and the caption
    } else if (qobject_cast<QLabel *>(widget)) {
        needed = metrics.horizontalAdvance(caption);
    } else {
        // The button's frame and the frame's line around the title take a few pixels each side.
        needed = metrics.horizontalAdvance(caption) + 8;
    }
    QVERIFY2(needed <= widget->width(),
             qPrintable(u"\"%1\" needs %2 pixels, has %3"_s.arg(caption).arg(needed).arg(
                 widget->width())));
}

void Form1Test::clickOnSharedPlaceTogglesOnlyCheck8()
{
    const auto form = ShownForm();
    auto *check7 = Child<QCheckBox>(*form, "Check7");
    auto *check8 = Child<QCheckBox>(*form, "Check8");
    // On the caption, where a user aims.
    const QPoint place = check8->geometry().topLeft() + QPoint(40, 8);
    QCOMPARE(form->childAt(place), check8);

    QTest::mouseClick(form.get(), Qt::LeftButton, {}, place);
    QVERIFY(check8->isChecked());
    QVERIFY(!check7->isChecked());
    QCOMPARE(form->CurrentSettings().NoCellSize, true);
    QCOMPARE(form->CurrentSettings().NoBothspan, false);

    QTest::mouseClick(form.get(), Qt::LeftButton, {}, place);
    QVERIFY(!check8->isChecked());
    QVERIFY(!check7->isChecked());
}

void Form1Test::focusMovesInLayoutOrder()
{
    const auto form = ShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The order the window reads in: the left column of check boxes down to Check8, the number
    // boxes, the two frames. Text7 is hidden and passed over, and so is Check7, which lies under
    // Check8. Each option group is one stop, at its selected button (the arrow keys move within
    // it). After the last frame the order starts again.
    const QStringList order = {
        u"Text1"_s,  u"Command1"_s, u"Drive1"_s, u"Dir1"_s,   u"File1"_s,
        u"Check1"_s, u"Check2"_s,   u"Check3"_s, u"Check4"_s, u"Check5"_s,
        u"Check6"_s, u"Check8"_s,   u"Text4"_s,  u"Text5"_s,  u"Text6"_s,
        u"Text2"_s,  u"Text3"_s,    u"Option3"_s, u"Option1"_s, u"Text1"_s,
    };
    Child<QWidget>(*form, "Text1")->setFocus(Qt::TabFocusReason);
    QStringList seen;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        seen.append(focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(seen, order);

    // Backwards the same stops, and Check7 is no stop either.
    Child<QWidget>(*form, "Text1")->setFocus(Qt::BacktabFocusReason);
    QStringList back;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        back.append(focus->objectName());
        QTest::keyClick(focus, Qt::Key_Backtab);
    }
    QCOMPARE(back, QStringList(order.rbegin(), order.rend()));
}

// Check8 covers Check7, so the keyboard must not reach it: whatever the keys do at each stop of
// the focus order, the joint merge stays on, and no click puts the focus on Check7.
void Form1Test::hiddenCheck7TakesNoFocus()
{
    const auto form = ShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto *check7 = Child<QCheckBox>(*form, "Check7");
    QCOMPARE(check7->focusPolicy(), Qt::NoFocus);

    auto *text1 = Child<QLineEdit>(*form, "Text1");
    text1->setFocus(Qt::TabFocusReason);
    for (int stop = 0; stop < 25; ++stop) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus != check7);
        if (qobject_cast<QCheckBox *>(focus))
            QTest::keyClick(focus, Qt::Key_Space);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QVERIFY(!check7->isChecked());
    QCOMPARE(form->CurrentSettings().NoBothspan, false);
}

void Form1Test::returnAndEnterPressCreate_data()
{
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("runs");

    const int none = Qt::NoModifier;
    // clang-format off
    QTest::newRow("Return on Create")          << u"Command1"_s << int(Qt::Key_Return) << none                    << true;
    QTest::newRow("keypad Enter on Create")    << u"Command1"_s << int(Qt::Key_Enter)  << int(Qt::KeypadModifier) << true;
    QTest::newRow("Space on Create")           << u"Command1"_s << int(Qt::Key_Space)  << none                    << true;
    QTest::newRow("Shift+Return on Create")    << u"Command1"_s << int(Qt::Key_Return) << int(Qt::ShiftModifier)  << false;
    QTest::newRow("Return in the path box")    << u"Text1"_s    << int(Qt::Key_Return) << none                    << true;
    QTest::newRow("Enter in the path box")     << u"Text1"_s    << int(Qt::Key_Enter)  << int(Qt::KeypadModifier) << true;
    QTest::newRow("Return in a number box")    << u"Text4"_s    << int(Qt::Key_Return) << none                    << false;
    QTest::newRow("Return on a check box")     << u"Check1"_s   << int(Qt::Key_Return) << none                    << false;
    QTest::newRow("Return on an option")       << u"Option1"_s  << int(Qt::Key_Return) << none                    << false;
    QTest::newRow("Return in the file list")   << u"File1"_s    << int(Qt::Key_Return) << none                    << false;
    // clang-format on
}

// Return and Enter press "Create" when it has the focus, as Space does, and in the path box, where
// a path was typed; elsewhere they do what they did before, which is nothing to the run or the
// options.
void Form1Test::returnAndEnterPressCreate()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, runs);

    QVERIFY(WriteDistinctPicture(InDir(u"keys.bmp"_s), 12, 8));
    const auto form = ShownForm(kOftenEnough);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    Child<QLineEdit>(*form, "Text1")->setText(InDir(u"keys.bmp"_s));
    const auto settings = FieldsOf(form->CurrentSettings());
    auto *command1 = Child<QPushButton>(*form, "Command1");
    int presses = 0;
    QObject::connect(command1, &QPushButton::clicked, command1, [&] { ++presses; });
    auto *widget = Child<QWidget>(*form, focus.toLatin1().constData());
    QVERIFY(widget);
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    MessageBoxCatcher messages;

    QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(presses, runs ? 1 : 0);
    QCOMPARE(QFileInfo::exists(InDir(u"keys.html"_s)), runs);
    QVERIFY(messages.boxes.isEmpty());
    QCOMPARE(FieldsOf(form->CurrentSettings()), settings);
    QVERIFY(!form->IsRunning());
}

void Form1Test::everyInputControlHasATooltip_data()
{
    QTest::addColumn<QStringList>("says"); // words the tooltip must hold, in any letter case

    // clang-format off
    const QList<QPair<const char *, QStringList>> rows = {
        {"Text1",    {u"picture"_s}},
        {"Command1", {u"HTML"_s, u"Right-click"_s, u"menu"_s, u"Create Exact Table"_s}},
        {"Drive1",   {u"drive"_s}},
        {"Dir1",     {u"folder"_s}},
        {"File1",    {u"pictures"_s, u"path"_s}},
        {"Check1",   {u"COLSPAN"_s}},
        {"Check2",   {u"ROWSPAN"_s}},
        {"Check3",   {u"quotes"_s, u"BGCOLOR=\"#FF0000\""_s}},
        {"Check4",   {u"top row"_s, u"Rowspan Skip Left Line"_s, u"every browser"_s, u"exactly"_s}},
        {"Check5",   {u"left column"_s, u"Colspan Skip Top Line"_s, u"every browser"_s, u"exactly"_s}},
        {"Check6",   {u"Netscape"_s}},
        {"Check7",   {u"rows and columns"_s}},
        {"Check8",   {u"WIDTH"_s, u"HEIGHT"_s}},
        {"Text4",    {u"table's"_s, u"BORDER"_s}},
        {"Text5",    {u"table's"_s, u"CELLSPACING"_s}},
        {"Text6",    {u"table's"_s, u"CELLPADDING"_s}},
        {"Text2",    {u"width"_s, u"one picture pixel"_s, u"pixels"_s}},
        {"Text3",    {u"height"_s, u"one picture pixel"_s, u"pixels"_s}},
        {"Text7",    {u"colours"_s}},
        {"Option1",  {u"side by side first"_s}},
        {"Option2",  {u"below each other first"_s}},
        {"Option3",  {u"capitals"_s, u"<TD BGCOLOR=#FF0000>"_s}},
        {"Option4",  {u"small letters"_s, u"<td bgcolor=#ff0000>"_s}},
    };
    // clang-format on
    for (const auto &[name, says] : rows)
        QTest::newRow(name) << says;
}

// The tooltips are the window's manual: every control that takes input has one, short, that says
// what it changes in the table or what it is for.
void Form1Test::everyInputControlHasATooltip()
{
    QFETCH(QStringList, says);

    const auto form = ShownForm();
    const auto *widget = Child<QWidget>(*form, QTest::currentDataTag());
    QVERIFY(widget);
    // Rich text, so that the tooltip wraps; what it says is its plain text.
    QVERIFY(Qt::mightBeRichText(widget->toolTip()));
    const QString tip = QTextDocumentFragment::fromHtml(widget->toolTip()).toPlainText();
    QVERIFY2(!tip.isEmpty() && tip.size() <= 160, qPrintable(tip));
    for (const QString &word : says)
        QVERIFY2(tip.contains(word, Qt::CaseInsensitive), qPrintable(word + u" in: "_s + tip));

    // And no control of the window that takes input is left out: each has a tooltip. Qt's own
    // parts of a control (a list's scroll bars, the drop-down's popup) are named "qt_…" or not.
    if (QByteArray(QTest::currentDataTag()) != "Text1")
        return;
    int controls = 0;
    for (const QWidget *control : form->findChildren<QWidget *>()) {
        const QString name = control->objectName();
        if (name.isEmpty() || name.startsWith(u"qt_"_s))
            continue;
        const bool takesInput = qobject_cast<const QLineEdit *>(control)
            || qobject_cast<const QAbstractButton *>(control)
            || qobject_cast<const QComboBox *>(control)
            || qobject_cast<const QAbstractItemView *>(control);
        if (!takesInput)
            continue;
        ++controls;
        QVERIFY2(!control->toolTip().isEmpty(), qPrintable(name));
    }
    // Text1 to Text7, Command1, the three lists, Check1 to Check8, Option1 to Option4.
    QCOMPARE(controls, 23);
}

void Form1Test::windowHasItsIcon()
{
    const auto form = ShownForm();
    const QIcon icon = form->windowIcon();
    QVERIFY(!icon.isNull());
    // The window shows the program's own icon, each size drawn for its own pixel grid: at 48
    // pixels exactly the rendering that the icon theme installs.
    const QImage drawn = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage installed = QImage(u":/icons/48.png"_s).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!installed.isNull());
    QCOMPARE(drawn, installed);
    QVERIFY(!icon.pixmap(QSize(16, 16)).isNull());
}

void Form1Test::settingsFollowTheControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed"); // typed into a text box; empty for a button, pressed
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("Text1 path")        << u"Text1"_s   << u"/pictures/cat.bmp"_s    << u"ImagePath"_s           << u"/pictures/cat.bmp"_s;
    QTest::newRow("Text1 blanks")      << u"Text1"_s   << u"  "_s                   << u"ImagePath"_s           << u"  "_s;
    QTest::newRow("Text1 non-ASCII")   << u"Text1"_s   << u"/bilder/Kätzchen 猫.jpg"_s << u"ImagePath"_s        << u"/bilder/Kätzchen 猫.jpg"_s;
    QTest::newRow("Text2")             << u"Text2"_s   << u"12"_s                   << u"CellWidth"_s           << u"12"_s;
    QTest::newRow("Text3")             << u"Text3"_s   << u"0.5"_s                  << u"CellHeight"_s          << u"0.5"_s;
    QTest::newRow("Text4")             << u"Text4"_s   << u"&H10"_s                 << u"Border"_s              << u"&H10"_s;
    QTest::newRow("Text5")             << u"Text5"_s   << u"3"_s                    << u"CellSpacing"_s         << u"3"_s;
    QTest::newRow("Text6 as typed")    << u"Text6"_s   << u" 2 x"_s                 << u"CellPadding"_s         << u" 2 x"_s;
    QTest::newRow("Text7")             << u"Text7"_s   << u"0.5"_s                  << u"ColorMerge"_s          << u"0.5"_s;
    QTest::newRow("Check1")            << u"Check1"_s  << QString()                 << u"NoColspan"_s           << u"true"_s;
    QTest::newRow("Check2")            << u"Check2"_s  << QString()                 << u"NoRowspan"_s           << u"true"_s;
    QTest::newRow("Check3")            << u"Check3"_s  << QString()                 << u"AddQuotes"_s           << u"true"_s;
    QTest::newRow("Check4")            << u"Check4"_s  << QString()                 << u"ColspanSkipTopLine"_s  << u"true"_s;
    QTest::newRow("Check5")            << u"Check5"_s  << QString()                 << u"RowspanSkipLeftLine"_s << u"true"_s;
    QTest::newRow("Check6")            << u"Check6"_s  << QString()                 << u"NetscapeFiller"_s      << u"true"_s;
    QTest::newRow("Check7")            << u"Check7"_s  << QString()                 << u"NoBothspan"_s          << u"true"_s;
    QTest::newRow("Check8")            << u"Check8"_s  << QString()                 << u"NoCellSize"_s          << u"true"_s;
    QTest::newRow("Option2")           << u"Option2"_s << QString()                 << u"ColspanFirst"_s        << u"false"_s;
    QTest::newRow("Option4")           << u"Option4"_s << QString()                 << u"CapitalLetters"_s      << u"false"_s;
    // clang-format on
}

void Form1Test::settingsFollowTheControls()
{
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, value);

    const auto form = ShownForm();
    auto *widget = Child<QWidget>(*form, control.toLatin1().constData());
    QVERIFY(widget);
    if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        TypeInto(box, typed);
    } else {
        // Check7 takes no focus, but a key sent to it still acts: the test reaches it so.
        QTest::keyClick(widget, Qt::Key_Space);
    }

    QMap<QString, QString> expected = FieldsOf(ConversionSettings{});
    expected[field] = value;
    QCOMPARE(FieldsOf(form->CurrentSettings()), expected);
}

void Form1Test::runConvertsWholePictureAndShowsProgress()
{
    // Wider and higher than the preview, with no two neighbours alike: every pixel is a cell.
    const QString picture = InDir(u"wide.bmp"_s);
    QVERIFY(WriteDistinctPicture(picture, 300, 200));
    const auto form = ShownForm(kOftenEnough);
    auto *panel = Child<QFrame>(*form, "Picture3");
    auto *text = Child<QLabel>(*form, "Label6");
    auto *bar = Child<tesselka::Shape>(*form, "Shape2");

    struct Sample
    {
        bool visible;
        QString text;
        int bar;
    };
    QList<Sample> samples;
    QImage panelLook;
    MessageBoxCatcher messages;
    EachTurn sampler([&] {
        if (!form->IsRunning())
            return;
        samples.append({panel->isVisible(), text->text(), bar->width()});
        if (panelLook.isNull() && bar->width() >= 20)
            panelLook = panel->grab().toImage();
    });
    Create(*form, picture);
    sampler.Stop();

    QVERIFY(messages.boxes.isEmpty());
    QVERIFY(!samples.isEmpty());
    int last = 0;
    bool moved = false;
    for (const Sample &sample : samples) {
        QVERIFY(sample.visible);
        // Before the first row is done the panel reads "処理中" over a bar of 1 pixel.
        if (sample.text == u"処理中"_s) {
            QCOMPARE(sample.bar, 1);
            continue;
        }
        QCOMPARE(sample.text, u"処理中(%1%)"_s.arg(sample.bar));
        QVERIFY(sample.bar >= last);
        last = sample.bar;
        moved = moved || (sample.bar > 0 && sample.bar < 100);
    }
    QVERIFY(moved);
    QVERIFY(!panel->isVisible());
    QCOMPARE(text->text(), u"処理中(100%)"_s);
    QCOMPARE(bar->width(), 100);

    // The panel as drawn: white inside a dark line, the red fill from the outline's left edge,
    // the outline's far end still white inside, the text in red.
    QVERIFY(!panelLook.isNull());
    const QPoint barAt = bar->geometry().topLeft();
    QCOMPARE(QColor(panelLook.pixel(2, 2)), QColor(Qt::white));
    QVERIFY(qGray(panelLook.pixel(0, 20)) < 100);
    QCOMPARE(QColor(panelLook.pixel(barAt + QPoint(2, 4))), QColor(255, 0, 0));
    QCOMPARE(QColor(panelLook.pixel(barAt + QPoint(97, 4))), QColor(Qt::white));
    QVERIFY(qGray(panelLook.pixel(barAt + QPoint(99, 4))) < 100);
    bool redText = false;
    const QRect textArea = text->geometry();
    for (int y = textArea.top(); y <= textArea.bottom() && !redText; ++y) {
        for (int x = textArea.left(); x <= textArea.right() && !redText; ++x) {
            const QColor c(panelLook.pixel(x, y));
            redText = c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    }
    QVERIFY(redText);

    // The whole picture was converted: a start line, 200 rows of 300 cells each, the end line.
    const QStringList lines = LinesOf(InDir(u"wide.html"_s));
    QCOMPARE(lines.size(), 202);
    for (int y = 0; y < 200; ++y)
        QCOMPARE(lines[y + 1].count(u"BGCOLOR="_s), 300);
    QCOMPARE(lines.last(), u"</TABLE>"_s);
    QCOMPARE(form->Engine().MaxX(), 299);
    QCOMPARE(form->Engine().MaxY(), 199);

    // The preview box took the picture's size inside its frame, and the clip shows its top left.
    auto *preview = Child<tesselka::PictureBox>(*form, "Picture1");
    auto *clip = Child<QWidget>(*form, "Picture2");
    QCOMPARE(preview->contentsRect().size(), QSize(300, 200));
    QCOMPARE(preview->pos(), QPoint(0, 0));
    QCOMPARE(clip->geometry(), QRect(200, 224, 113, 89));
    const QImage source(picture);
    const QImage shown = clip->grab().toImage();
    const QPoint inner = preview->contentsRect().topLeft();
    for (const QPoint at : {QPoint(0, 0), QPoint(50, 40), QPoint(110, 86)})
        QCOMPARE(QColor(shown.pixel(at + inner)), QColor(source.pixel(at)));
}

void Form1Test::emptyPathDoesNothing_data()
{
    QTest::addColumn<bool>("afterARun");
    QTest::newRow("fresh window") << false;
    QTest::newRow("after a run") << true;
}

void Form1Test::emptyPathDoesNothing()
{
    QFETCH(bool, afterARun);

    const auto form = ShownForm(kOftenEnough);
    if (afterARun) {
        QVERIFY(WriteDistinctPicture(InDir(u"before.bmp"_s), 30, 20));
        Create(*form, InDir(u"before.bmp"_s));
        QVERIFY(QFile::exists(InDir(u"before.html"_s)));
    }
    auto *preview = Child<tesselka::PictureBox>(*form, "Picture1");
    auto *panel = Child<QFrame>(*form, "Picture3");
    const qint64 imageKey = preview->Image().cacheKey();
    const QRect previewGeometry = preview->geometry();
    const int maxX = form->Engine().MaxX();
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files);
    ShowCounter panelShows(panel);
    MessageBoxCatcher messages;

    Create(*form, QString());

    QCOMPARE(panelShows.shows, 0);
    QVERIFY(!panel->isVisible());
    QCOMPARE(preview->Image().cacheKey(), imageKey);
    QCOMPARE(preview->geometry(), previewGeometry);
    QCOMPARE(form->Engine().MaxX(), maxX);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), files);
    QVERIFY(messages.boxes.isEmpty());
}

namespace {

enum class Setup {
    NotAPicture,
    NoFile,
    EmptyFile,
    CutJpeg,
    TooWide,
    Unreadable,
    OutputIsAFolder,
    OutputFolderLocked,
    PictureIsTheOutput,
};

// Every file and folder below `folder` with its bytes, hidden ones included: what a failed run
// has to leave exactly as it found it.
QMap<QString, QByteArray> SnapshotOf(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        entries[entry.filePath()]
            = entry.isDir() ? QByteArray("<folder>") : BytesOf(entry.filePath());
    }
    return entries;
}

} // namespace

void Form1Test::failingRunShowsMessage_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("picture"); // typed into Text1, in the test's folder
    QTest::addColumn<QString>("message"); // %1 the picture's path, %2 the HTML file's
    QTest::addColumn<bool>("read");       // the picture was read: the preview shows it

    // clang-format off
    QTest::newRow("not a picture")         << int(Setup::NotAPicture)        << u"words.bmp"_s
        << u"Cannot convert\n\"%1\":\ncannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"_s << false;
    QTest::newRow("no such file")          << int(Setup::NoFile)             << u"absent.gif"_s
        << u"Cannot convert\n\"%1\":\ncannot read picture: no such file"_s << false;
    QTest::newRow("a folder")              << int(Setup::NoFile)             << u"sub"_s
        << u"Cannot convert\n\"%1\":\ncannot read picture: it is a folder"_s << false;
    QTest::newRow("empty file")            << int(Setup::EmptyFile)          << u"empty.bmp"_s
        << u"Cannot convert\n\"%1\":\ncannot read picture: the file is empty"_s << false;
    QTest::newRow("JPEG cut in its scan")  << int(Setup::CutJpeg)            << u"cut.jpg"_s
        << u"Cannot convert\n\"%1\":\ncannot read picture: the JPEG data is damaged or incomplete (the file ends before its end marker)"_s << false;
    QTest::newRow("one column too wide")   << int(Setup::TooWide)            << u"wide.png"_s
        << u"Cannot convert\n\"%1\":\npicture is 32769 pixels wide; at most 32768 are supported"_s << false;
    QTest::newRow("unreadable")            << int(Setup::Unreadable)         << u"locked.bmp"_s
        << u"Cannot convert\n\"%1\":\ncannot read picture: permission denied"_s << false;
    QTest::newRow("output is a folder")    << int(Setup::OutputIsAFolder)    << u"boxed.bmp"_s
        << u"Cannot convert\n\"%1\":\ncannot write\n\"%2\":\nit is a folder"_s << true;
    QTest::newRow("output folder locked")  << int(Setup::OutputFolderLocked) << u"sub/in.bmp"_s
        << u"Cannot convert\n\"%1\":\ncannot write\n\"%2\":\npermission denied"_s << true;
    QTest::newRow("picture is the output") << int(Setup::PictureIsTheOutput) << u"shot.html"_s
        << u"Cannot convert\n\"%1\":\nthe HTML file\n\"%2\"\nwould replace the picture itself"_s << false;
    // clang-format on
}

void Form1Test::failingRunShowsMessage()
{
    QFETCH(int, setup);
    QFETCH(QString, picture);
    QFETCH(QString, message);
    QFETCH(bool, read);

    const QString path = InDir(picture);
    const QString output
        = QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() + u".html"_s;
    const bool root = geteuid() == 0;
    QVERIFY(QDir(m_dir->path()).mkdir(u"sub"_s));
    switch (Setup(setup)) {
    case Setup::NotAPicture: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("These are words, not pixels.\n");
        break;
    }
    case Setup::NoFile:
        break;
    case Setup::EmptyFile:
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        break;
    case Setup::CutJpeg: {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg.left(jpeg.size() - 20)); // into the coded data: libjpeg would fill it grey
        break;
    }
    case Setup::TooWide: {
        QImage image(32769, 1, QImage::Format_RGB32);
        image.fill(QColor(1, 2, 3));
        QVERIFY(image.save(path, "PNG"));
        break;
    }
    case Setup::Unreadable:
        if (root)
            QSKIP("root reads a file whatever its permissions say");
        QVERIFY(WriteDistinctPicture(path, 12, 8));
        QVERIFY(QFile::setPermissions(path, {}));
        break;
    case Setup::OutputIsAFolder:
        QVERIFY(WriteDistinctPicture(path, 12, 8));
        QVERIFY(QDir(m_dir->path()).mkdir(QFileInfo(output).fileName()));
        break;
    case Setup::OutputFolderLocked:
        if (root)
            QSKIP("root writes into a folder whatever its permissions say");
        QVERIFY(WriteDistinctPicture(path, 12, 8));
        QVERIFY(QFile::setPermissions(InDir(u"sub"_s), QFile::ReadOwner | QFile::ExeOwner));
        break;
    case Setup::PictureIsTheOutput:
        QVERIFY(WriteDistinctPicture(path, 12, 8));
        break;
    }
    const auto form = ShownForm(kOftenEnough);
    // A picture converted before: the failed run must not leave it in the preview.
    QVERIFY(WriteDistinctPicture(InDir(u"first.bmp"_s), 20, 10));
    Create(*form, InDir(u"first.bmp"_s));
    auto *picture1 = Child<tesselka::PictureBox>(*form, "Picture1");
    QCOMPARE(picture1->Image().size(), QSize(20, 10));
    auto *panel = Child<QFrame>(*form, "Picture3");
    ShowCounter panelShows(panel);
    MessageBoxCatcher messages;
    const auto before = SnapshotOf(m_dir->path());

    Create(*form, path);

    // The picture that failed where it was read, else an empty preview as at the start.
    if (read) {
        QCOMPARE(picture1->Image().size(), QSize(12, 8));
    } else {
        QVERIFY(picture1->Image().isNull());
        QCOMPARE(picture1->size(), QSize(113, 89));
    }

    QCOMPARE(messages.boxes.size(), 1);
    const MessageBoxCatcher::Caught &box = messages.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, u"Tesselka"_s);
    // Each path quoted on a line of its own, by its native path, the reason after it. Where the
    // test's folder is so long that the box shortens a path, the details hold the whole message.
    const QString whole = box.detailedText.isEmpty() ? box.text : box.detailedText;
    QCOMPARE(whole,
             Filled(message, QDir::toNativeSeparators(path), QDir::toNativeSeparators(output)));
    QCOMPARE(panelShows.shows, 1);
    QVERIFY(!panel->isVisible());
    QVERIFY(!form->IsRunning());
    QFile::setPermissions(InDir(u"sub"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(SnapshotOf(m_dir->path()), before); // nothing written, nothing left behind

    // The window is idle again: the next run works.
    QVERIFY(WriteDistinctPicture(InDir(u"after.bmp"_s), 12, 8));
    Create(*form, InDir(u"after.bmp"_s));
    QVERIFY(QFile::exists(InDir(u"after.html"_s)));
    QCOMPARE(messages.boxes.size(), 1);
}

void Form1Test::pathsInMessagesReadAsPaths_data()
{
    QTest::addColumn<QString>("picture"); // below the test's folder; "<long>" a long folder
    QTest::addColumn<int>("output");      // 0 none, 1 a folder in the HTML file's place, 2 a link
    QTest::addColumn<QString>("message"); // the whole message: %1 the picture, %2 the HTML file
    QTest::addColumn<bool>("shortened");  // whether the box shortens a path

    // clang-format off
    QTest::newRow("long path")            << u"<long>/landscape.bmp"_s << 0
        << u"Cannot convert\n\"%1\":\ncannot read picture: no such file"_s << true;
    QTest::newRow("long path, output")    << u"<long>/landscape.bmp"_s << 1
        << u"Cannot convert\n\"%1\":\ncannot write\n\"%2\":\nit is a folder"_s << true;
    QTest::newRow("output is a link")     << u"linked.bmp"_s << 2
        << u"Cannot convert\n\"%1\":\ncannot write\n\"%2\":\nit is a folder"_s << false;
    QTest::newRow("blanks")               << u"<blanks>"_s << 0
        << u"Cannot convert\n\"  \":\ncannot read picture: no such file"_s << false;
    QTest::newRow("a newline in a name")  << u"two\nlines.bmp"_s << 0
        << u"Cannot convert\n\"%1\":\ncannot read picture: no such file"_s << false;
    QTest::newRow("a colon and a blank")  << u"at: noon.bmp"_s << 0
        << u"Cannot convert\n\"%1\":\ncannot read picture: no such file"_s << false;
    // clang-format on
}

// A path in a message reads as one path: quoted, on a line of its own that the box does not
// break, shortened in its middle when it is too long, with the whole message in the details.
void Form1Test::pathsInMessagesReadAsPaths()
{
    QFETCH(QString, picture);
    QFETCH(int, output);
    QFETCH(QString, message);
    QFETCH(bool, shortened);

    const QString longFolder = u"a folder with a rather long name/and another one inside it/"
                               "and a third/photographs of the summer holidays"_s;
    QVERIFY(QDir(m_dir->path()).mkpath(longFolder));
    const QString path = picture == u"<blanks>"_s
        ? u"  "_s
        : InDir(QString(picture).replace(u"<long>"_s, longFolder));
    QString page = QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() + u".html"_s;
    if (output != 0)
        QVERIFY(WriteDistinctPicture(path, 12, 8));
    if (output == 1)
        QVERIFY(QDir().mkdir(page)); // the HTML file cannot be written: a folder is in the way
    if (output == 2) {
        // The page is a link to a folder: the message names the page as the picture implies it.
        QVERIFY(QDir(m_dir->path()).mkdir(u"pages"_s));
        QVERIFY(QFile::link(InDir(u"pages"_s), page));
    }
    const auto form = ShownForm(kOftenEnough);
    MessageBoxCatcher messages;

    Create(*form, path);

    QCOMPARE(messages.boxes.size(), 1);
    const MessageBoxCatcher::Caught &box = messages.boxes.first();
    QString shownPath = QDir::toNativeSeparators(path);
    shownPath.replace(u'\n', QChar(0x240A)); // a newline is shown by its symbol
    const QString whole = Filled(message, shownPath, QDir::toNativeSeparators(page));
    const QString shown = box.detailedText.isEmpty() ? box.text : box.detailedText;
    QCOMPARE(shown, whole);
    QCOMPARE(!box.detailedText.isEmpty(), shortened);

    const QStringList lines = box.text.split(u'\n');
    const QStringList wholeLines = shown.split(u'\n');
    QCOMPARE(lines.size(), wholeLines.size());
    const QFontMetrics metrics(box.textFont);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (!line.startsWith(u'"')) {
            QCOMPARE(line, wholeLines[i]);
            continue;
        }
        // The box is wide enough for each path's line, so it never wraps one.
        QVERIFY2(metrics.horizontalAdvance(line) <= box.textWidth,
                 qPrintable(u"%1 is %2 pixels in %3"_s.arg(line)
                                .arg(metrics.horizontalAdvance(line))
                                .arg(box.textWidth)));
        QVERIFY2(metrics.horizontalAdvance(line) <= tesselka::kPathLineWidth, qPrintable(line));
        if (line == wholeLines[i])
            continue;
        // Shortened in the middle: the start of the path and the file's name stay.
        QVERIFY(shortened);
        QVERIFY2(line.contains(u'…'), qPrintable(line));
        const QString &full = wholeLines[i];
        QCOMPARE(line.left(8), full.left(8));
        const QString name = full.mid(full.lastIndexOf(u'/') + 1);
        QVERIFY2(line.endsWith(name), qPrintable(line + u" / "_s + name));
    }
}

// The widest picture a run takes: 32768 columns, MaxX 32767.
void Form1Test::picturesConvertAsOnTheCommandLine_data()
{
    QTest::addColumn<QString>("fixture");
    for (const char *fixture :
         {"3x2.bmp", "priority.bmp", "3x2.gif", "animated.gif", "transparent.gif",
          "grey-blocks.jpg", "exif-rotated.jpg", "alpha.png"})
        QTest::newRow(fixture) << QString::fromLatin1(fixture);
}

// The window loads its pictures through the same decoders as tesselka-cli: the same table, and a
// preview that shows exactly the pixels the table is made from.
void Form1Test::picturesConvertAsOnTheCommandLine()
{
    QFETCH(QString, fixture);
    const QString source = QStringLiteral(TESSELKA_TEST_DATA "/") + fixture;
    const QString suffix = QFileInfo(fixture).suffix();
    const QString window = InDir(u"window."_s + suffix), cli = InDir(u"cli."_s + suffix);
    QVERIFY(QFile::copy(source, window));
    QVERIFY(QFile::copy(source, cli));
    const auto form = ShownForm();
    MessageBoxCatcher messages;

    Create(*form, window);
    QProcess process;
    process.start(QStringLiteral(TESSELKA_CLI_PATH), {u"-q"_s, cli});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);

    QVERIFY(messages.boxes.isEmpty());
    QFile fromWindow(InDir(u"window.html"_s)), fromCli(InDir(u"cli.html"_s));
    QVERIFY(fromWindow.open(QIODevice::ReadOnly) && fromCli.open(QIODevice::ReadOnly));
    const QByteArray table = fromWindow.readAll();
    QVERIFY(!table.isEmpty());
    QCOMPARE(table, fromCli.readAll());

    const tesselka::DecodedPicture decoded
        = tesselka::LoadDecodedPicture(tesselka::PathFromQString(source));
    const QImage shown = Child<tesselka::PictureBox>(*form, "Picture1")->Image();
    QCOMPARE(shown.size(), QSize(decoded.width, decoded.height));
    for (int y = 0; y < decoded.height; ++y) {
        for (int x = 0; x < decoded.width; ++x) {
            const QColor c = shown.pixelColor(x, y);
            QCOMPARE(static_cast<std::uint32_t>(c.red() | c.green() << 8 | c.blue() << 16),
                     decoded.At(x, y));
        }
    }
}

void Form1Test::widestPictureConverts()
{
    QImage image(32768, 2, QImage::Format_RGB32);
    image.fill(QColor(0x12, 0x34, 0x56));
    image.setPixelColor(32767, 1, QColor(0xAB, 0xCD, 0xEF));
    QVERIFY(image.save(InDir(u"widest.png"_s), "PNG"));
    const auto form = ShownForm();
    MessageBoxCatcher messages;

    Create(*form, InDir(u"widest.png"_s));

    QVERIFY(messages.boxes.isEmpty());
    QCOMPARE(form->Engine().MaxX(), 32767);
    QCOMPARE(form->Engine().MaxY(), 1);
    const QStringList lines = LinesOf(InDir(u"widest.html"_s));
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[2].endsWith(u"BGCOLOR=#ABCDEF></TD></TR>"_s), qPrintable(lines[2].right(80)));
}

void Form1Test::secondCreateDuringRunIsIgnored()
{
    QVERIFY(WriteDistinctPicture(InDir(u"first.bmp"_s), 40, 30));
    QVERIFY(WriteDistinctPicture(InDir(u"second.bmp"_s), 20, 10));
    const auto form = ShownForm(kEveryYield);
    auto *text1 = Child<QLineEdit>(*form, "Text1");
    auto *text2 = Child<QLineEdit>(*form, "Text2");
    auto *check1 = Child<QCheckBox>(*form, "Check1");
    auto *command1 = Child<QPushButton>(*form, "Command1");

    // At the first turn of the run: the user picks another picture, changes options, and
    // presses "Create" again.
    bool pressedDuringRun = false;
    bool runningAfterPress = false;
    EachTurn user([&] {
        if (pressedDuringRun || !form->IsRunning())
            return;
        pressedDuringRun = true;
        text1->setText(InDir(u"second.bmp"_s));
        text2->setText(u"7"_s);
        check1->setChecked(true);
        QTest::mouseClick(command1, Qt::LeftButton);
        runningAfterPress = form->IsRunning();
    });
    int presses = 0;
    QObject::connect(command1, &QPushButton::clicked, command1, [&] { ++presses; });
    MessageBoxCatcher messages;
    Create(*form, InDir(u"first.bmp"_s));
    user.Stop();

    QVERIFY(pressedDuringRun);
    QCOMPARE(presses, 2);       // the second press did reach the button
    QVERIFY(runningAfterPress); // and left the window in its run
    QVERIFY(messages.boxes.isEmpty());
    QVERIFY(!QFileInfo::exists(InDir(u"second.html"_s)));
    QCOMPARE(form->Engine().MaxX(), 39);
    // The run kept the options it started with: its file is what an untouched window makes.
    QVERIFY(QFile::copy(InDir(u"first.bmp"_s), InDir(u"reference.bmp"_s)));
    const auto reference = ShownForm(kOftenEnough);
    Create(*reference, InDir(u"reference.bmp"_s));
    const QByteArray made = BytesOf(InDir(u"first.html"_s));
    QVERIFY(!made.isEmpty());
    QCOMPARE(made, BytesOf(InDir(u"reference.html"_s)));
}

void Form1Test::closingDuringRunStopsItAndCloses()
{
    QVERIFY(WriteDistinctPicture(InDir(u"first.bmp"_s), 40, 30));
    const auto form = ShownForm(kEveryYield);
    bool closed = false;
    bool openAfterClose = false;
    EachTurn user([&] {
        if (closed || !form->IsRunning())
            return;
        closed = true;
        form->close();
        openAfterClose = form->isVisible();
    });
    MessageBoxCatcher messages;
    Create(*form, InDir(u"first.bmp"_s));
    user.Stop();

    QVERIFY(closed);
    QVERIFY(openAfterClose); // it waited for the run to stop
    QVERIFY(!form->isVisible());
    QVERIFY(!form->IsRunning());
    QVERIFY(messages.boxes.isEmpty());
    QVERIFY(!Child<QFrame>(*form, "Picture3")->isVisibleTo(form.get()));
    // Nothing written, not even a temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"first.bmp"_s});
}

namespace {

// Options other than the defaults, so that a run that read the controls after its start would
// write another table.
void SetOptionsOfTheRun(Form1 &form)
{
    Child<QLineEdit>(form, "Text2")->setText(u"3"_s);
    Child<QLineEdit>(form, "Text4")->setText(u"1"_s);
    Child<QCheckBox>(form, "Check3")->setChecked(true);
    Child<QCheckBox>(form, "Check7")->setChecked(true);
    Child<QRadioButton>(form, "Option2")->setChecked(true);
    Child<QRadioButton>(form, "Option4")->setChecked(true);
}

enum Stress {
    PressCreate = 1,    // "Create" pressed again
    ChangeOptions = 2,  // every check box toggled, every option button and number box changed
    ChangePicture = 4,  // another path typed, and another file chosen in the list
    CloseTheWindow = 8, // after some turns, the window closed
};

} // namespace

void Form1Test::stressDuringRun_data()
{
    QTest::addColumn<int>("stress"); // what the user does at every turn of the run's events

    QTest::newRow("Create pressed") << int(PressCreate);
    QTest::newRow("options changed") << int(ChangeOptions);
    QTest::newRow("picture changed") << int(ChangePicture);
    QTest::newRow("all of it") << int(PressCreate | ChangeOptions | ChangePicture);
    QTest::newRow("all of it, closed")
        << int(PressCreate | ChangeOptions | ChangePicture | CloseTheWindow);
    QTest::newRow("Create, then closed") << int(PressCreate | CloseTheWindow);
}

// Whatever happens in the window during a run, the run keeps the options and the picture of its
// "Create", writes its one file (or none when the window closes), and the window does not crash.
void Form1Test::stressDuringRun()
{
    QFETCH(int, stress);

    QVERIFY(WriteDistinctPicture(InDir(u"first.bmp"_s), 30, 20));
    QVERIFY(WriteDistinctPicture(InDir(u"other.bmp"_s), 20, 10));
    const auto form = ShownForm(kEveryYield);
    SetOptionsOfTheRun(*form);
    auto *text1 = Child<QLineEdit>(*form, "Text1");
    auto *command1 = Child<QPushButton>(*form, "Command1");
    auto *file1 = Child<tesselka::FileListBox>(*form, "File1");
    file1->SetPath(m_dir->path());
    QCOMPARE(file1->count(), 2);
    ShowCounter runs(Child<QFrame>(*form, "Picture3")); // the panel shows once per run begun

    int turns = 0;
    EachTurn user([&] {
        if (!form->IsRunning())
            return;
        ++turns;
        if (stress & ChangeOptions) {
            for (const char *name :
                 {"Check1", "Check2", "Check3", "Check4", "Check5", "Check6", "Check7", "Check8"})
                Child<QCheckBox>(*form, name)->toggle();
            for (const char *name : {"Text2", "Text3", "Text4", "Text5", "Text6"})
                Child<QLineEdit>(*form, name)->setText(QString::number(turns % 7));
            Child<QRadioButton>(*form, turns % 2 ? "Option1" : "Option2")->setChecked(true);
            Child<QRadioButton>(*form, turns % 2 ? "Option3" : "Option4")->setChecked(true);
        }
        if (stress & ChangePicture) {
            text1->setText(InDir(u"other.bmp"_s));
            file1->setCurrentRow(turns % 2); // raises Click: the list writes its path to Text1
        }
        if (stress & PressCreate)
            QTest::mouseClick(command1, Qt::LeftButton);
        if ((stress & CloseTheWindow) && turns == 100)
            form->close();
    });
    MessageBoxCatcher messages;
    Create(*form, InDir(u"first.bmp"_s));
    user.Stop();

    QVERIFY2(turns >= 100, "the run was over before the user was done");
    QCOMPARE(runs.shows, 1); // one accepted "Create"
    QVERIFY(messages.boxes.isEmpty());
    QVERIFY(!form->IsRunning());
    const QStringList pictures = {u"first.bmp"_s, u"other.bmp"_s};
    const QDir folder(m_dir->path());
    if (stress & CloseTheWindow) {
        QVERIFY(!form->isVisible());
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), pictures);
        return;
    }
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
             QStringList({u"first.bmp"_s, u"first.html"_s, u"other.bmp"_s}));
    // The table is the one an untouched window makes with the options of the press.
    QVERIFY(folder.mkdir(u"sub"_s));
    QVERIFY(QFile::copy(InDir(u"first.bmp"_s), InDir(u"sub/first.bmp"_s)));
    {
        const auto reference = ShownForm(kOftenEnough);
        SetOptionsOfTheRun(*reference);
        Create(*reference, InDir(u"sub/first.bmp"_s));
    }
    const QByteArray made = BytesOf(InDir(u"first.html"_s));
    QVERIFY(made.contains("<tr><td width=\"3\""));
    QCOMPARE(made, BytesOf(InDir(u"sub/first.html"_s)));

    // The next "Create" is accepted again, and writes its one file.
    user.Stop();
    Create(*form, InDir(u"other.bmp"_s));
    QCOMPARE(runs.shows, 2);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
             QStringList({u"first.bmp"_s, u"first.html"_s, u"other.bmp"_s, u"other.html"_s}));
}

int RunForm1Tests(int argc, char *argv[])
{
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
