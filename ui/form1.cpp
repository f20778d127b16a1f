#include "ui/form1.h"

#include "engine/conversion_error.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"

#include "machine/usable_cores.h"
#include "ui/qt_adapter.h"

#include "ui/app_identity.h"
#include "ui/chooser_path.h"
#include "ui/dir_list_box.h"
#include "ui/drive_list_box.h"
#include "ui/file_list_box.h"
#include "ui/path_message.h"
#include "ui/picture_box.h"
#include "ui/shape.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;

namespace tesselka {

namespace {

const QColor kFormGrey(192, 192, 192);
const QColor kProgressRed(255, 0, 0);
// The preview's box as laid out, before a picture sizes it, and after a failed run.
constexpr QSize kPicture1StartSize(113, 89);

// The layout was drawn for an 8-point dialog font, 11 pixels high. A condensed face keeps the
// longest captions ("Rowspan Skip Left Line", "Cell Spacing") inside their 145- and 65-pixel rows;
// where it is missing, the Japanese face, which the progress text needs anyway, is narrow enough
// as well, and the Windows faces serve systems that have neither. Each face after the first also
// stands in for the glyphs that the ones before it lack.
QFont WindowFont()
{
    QFont font = QApplication::font();
    font.setFamilies({u"DejaVu Sans Condensed"_s, u"Noto Sans CJK JP"_s, u"Microsoft Sans Serif"_s,
                      u"Arial"_s, font.family(), u"Yu Gothic UI"_s, u"MS UI Gothic"_s});
    font.setPixelSize(11);
    return font;
}

template<typename Widget>
Widget *Place(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1StringView(name));
    widget->setGeometry(geometry);
    return widget;
}

// Children of a box with a frame are placed from its inner corner, inside the frame line.
template<typename Widget>
Widget *PlaceInside(QFrame *box, const char *name, const QRect &geometry)
{
    return Place<Widget>(box, name, geometry.translated(box->contentsRect().topLeft()));
}

QCheckBox *PlaceCheck(QWidget *parent, const char *name, const QString &caption, int top)
{
    auto *check = Place<QCheckBox>(parent, name, QRect(16, top, 145, 17));
    check->setText(caption);
    // Opaque, so that Check8 hides Check7 beneath it rather than mixing the two captions.
    check->setBackgroundRole(QPalette::Window);
    check->setAutoFillBackground(true);
    return check;
}

QLabel *PlaceLabel(QWidget *parent, const char *name, const QString &caption, int top)
{
    auto *label = Place<QLabel>(parent, name, QRect(200, top, 65, 17));
    label->setText(caption);
    return label;
}

QLineEdit *PlaceNumberBox(QWidget *parent, const char *name, const QString &value, int top)
{
    auto *box = Place<QLineEdit>(parent, name, QRect(272, top, 33, 18));
    box->setText(value);
    // A file dropped on the box is a picture dropped on the window, not text for the box.
    box->setAcceptDrops(false);
    return box;
}

// Rich text, which Qt wraps into a few lines of a readable width; a plain tooltip would run as
// one line across the screen.
template<typename Control>
void SetTip(Control *control, const QString &text)
{
    control->setToolTip(u"<p>"_s + text.toHtmlEscaped() + u"</p>"_s);
}

QRadioButton *PlaceOption(QGroupBox *frame, const char *name, const QString &caption,
                          const QRect &geometry, bool selected)
{
    auto *option = Place<QRadioButton>(frame, name, geometry);
    option->setText(caption);
    option->setChecked(selected);
    return option;
}

} // namespace

Form1::Form1(const RunPacing &pacing, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Tesselka"_s);
    setFixedSize(320, 320);
    setFont(WindowFont());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kFormGrey);
    setPalette(grey);
    setAutoFillBackground(true);
    setWindowIcon(ApplicationIcon());
    // A picture file dropped anywhere on the window is chosen as if picked in the lists.
    setAcceptDrops(true);

    CreateControls();
    CreateMenu();
    SetToolTips();
    SetTabOrder();

    m_host = std::make_unique<WindowRunHost>(m_picture1, m_picture3, m_label6, m_shape2,
                                             pacing.minEventIntervalMs);
    m_conversion = std::make_unique<Conversion>(*m_host, pacing.yieldInterval);
    // The passes may use every core the process may run on; the window's host sees one thread.
    m_conversion->SetThreads(UsableCores());

    // The lists start in the folder the program was started in.
    const QString start = QDir::currentPath();
    if (!m_dir1->SetPath(start) && !m_dir1->SetPath(QDir::homePath()))
        m_dir1->SetPath(QDir::rootPath());
    m_drive1->SetDriveFor(m_dir1->Path());
    m_file1->SetPath(m_dir1->Path());

    connect(m_command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    // The menu's "Create" is a press of the button, with everything a press does.
    connect(m_menu1Create, &QAction::triggered, m_command1, &QPushButton::click);
    // Enter in the path box, once a path is typed or pasted, is the press of "Create" it asks for.
    connect(m_text1, &QLineEdit::returnPressed, m_command1, &QPushButton::click);
    connect(m_menu1CreateExact, &QAction::triggered, this, &Form1::Menu1CreateExact_Click);
    connect(m_menu1CreateWithin, &QAction::triggered, this, &Form1::Menu1CreateWithin_Click);
    connect(m_drive1, &DriveListBox::Change, this, &Form1::Drive1_Change);
    connect(m_dir1, &DirListBox::Change, this, &Form1::Dir1_Change);
    connect(m_dir1, &DirListBox::OpenFailed, this, [this](const QString &path, const QString &why) {
        ShowWarning(PathMessage().Say(tr("Cannot open")).Name(path).Say(u": "_s + why));
    });
    connect(m_file1, &FileListBox::Click, this, &Form1::File1_Click);

    Form_Load();
}

Form1::~Form1() = default;

void Form1::CreateControls()
{
    // Made in the order of the layout, which is also the stacking order: Check8 lies above Check7,
    // the preview above the hidden "Color Merge" row, and the progress panel above all.
    m_text1 = Place<QLineEdit>(this, "Text1", QRect(8, 8, 233, 18));
    m_text1->setAcceptDrops(false); // a dropped file goes to the window, which writes its path
    m_command1 = Place<QPushButton>(this, "Command1", QRect(248, 8, 65, 17));
    m_command1->setText(u"Create"_s);
    // Return and Enter press the button when it has the focus. Not autoDefault, which would also
    // do it but draws the button 1 pixel smaller each side in the classic style.
    m_command1->installEventFilter(this);
    m_drive1 = Place<DriveListBox>(this, "Drive1", QRect(8, 32, 161, 20));
    m_dir1 = Place<DirListBox>(this, "Dir1", QRect(8, 56, 161, 76));
    m_file1 = Place<FileListBox>(this, "File1", QRect(176, 32, 137, 102));

    m_noColspan = PlaceCheck(this, "Check1", u"Not Use Colspan"_s, 136);
    m_noRowspan = PlaceCheck(this, "Check2", u"Not Use Rowspan"_s, 152);
    m_addQuotes = PlaceCheck(this, "Check3", u"Add Double Quotation"_s, 168);
    m_colspanSkipTopLine = PlaceCheck(this, "Check4", u"Colspan Skip Top Line"_s, 184);
    m_rowspanSkipLeftLine = PlaceCheck(this, "Check5", u"Rowspan Skip Left Line"_s, 200);
    m_netscapeFiller = PlaceCheck(this, "Check6", u"Netscape Navigator"_s, 216);
    m_noBothspan = PlaceCheck(this, "Check7", u"Not Use Bothspan"_s, 232);
    // Check8 covers it: a control nobody sees must not be changed from the keyboard either.
    m_noBothspan->setFocusPolicy(Qt::NoFocus);
    m_noCellSize = PlaceCheck(this, "Check8", u"Not Add Width/Height"_s, 232);

    m_label3 = PlaceLabel(this, "Label3", u"Border"_s, 136);
    m_text4 = PlaceNumberBox(this, "Text4", u"0"_s, 136);
    m_label4 = PlaceLabel(this, "Label4", u"Cell Spacing"_s, 152);
    m_text5 = PlaceNumberBox(this, "Text5", u"0"_s, 152);
    m_label5 = PlaceLabel(this, "Label5", u"Cell Padding"_s, 168);
    m_text6 = PlaceNumberBox(this, "Text6", u"0"_s, 168);
    m_label1 = PlaceLabel(this, "Label1", u"Width"_s, 184);
    m_text2 = PlaceNumberBox(this, "Text2", u"1"_s, 184);
    m_label2 = PlaceLabel(this, "Label2", u"Height"_s, 200);
    m_text3 = PlaceNumberBox(this, "Text3", u"1"_s, 200);
    // The colour merge row is kept out of sight, so runs from the window never merge colours.
    m_label7 = PlaceLabel(this, "Label7", u"Color Merge"_s, 216);
    m_text7 = PlaceNumberBox(this, "Text7", u"0"_s, 216);
    m_label7->hide();
    m_text7->hide();

    // Option buttons in one frame exclude each other.
    m_frame2 = Place<QGroupBox>(this, "Frame2", QRect(8, 256, 89, 57));
    m_frame2->setTitle(u"Letter"_s);
    m_option3 = PlaceOption(m_frame2, "Option3", u"Capital"_s, QRect(8, 16, 65, 17), true);
    m_option4 = PlaceOption(m_frame2, "Option4", u"Little"_s, QRect(8, 32, 65, 17), false);
    m_frame1 = Place<QGroupBox>(this, "Frame1", QRect(104, 256, 89, 57));
    m_frame1->setTitle(u"Priority"_s);
    m_option1 = PlaceOption(m_frame1, "Option1", u"Colspan"_s, QRect(8, 16, 73, 17), true);
    m_option2 = PlaceOption(m_frame1, "Option2", u"Rowspan"_s, QRect(8, 32, 73, 17), false);

    // The preview: Picture2 clips Picture1, which grows to the whole loaded picture.
    const QPalette system = QApplication::palette();
    m_picture2 = Place<QWidget>(this, "Picture2", QRect(200, 224, 113, 89));
    QPalette clipBackground = m_picture2->palette();
    clipBackground.setColor(QPalette::Window, system.color(QPalette::Base));
    m_picture2->setPalette(clipBackground);
    m_picture2->setAutoFillBackground(true);
    m_picture1 = Place<PictureBox>(m_picture2, "Picture1", QRect(QPoint(0, 0), kPicture1StartSize));
    m_picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_picture1->setLineWidth(1);
    QPalette pictureBackground = m_picture1->palette();
    pictureBackground.setColor(QPalette::Window, system.color(QPalette::Button));
    m_picture1->setPalette(pictureBackground);
    m_picture1->setAutoFillBackground(true);

    // The progress panel, shown by the run only while it works.
    m_picture3 = Place<QFrame>(this, "Picture3", QRect(104, 104, 113, 41));
    m_picture3->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_picture3->setLineWidth(1);
    QPalette white = m_picture3->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, system.color(QPalette::WindowText));
    m_picture3->setPalette(white);
    m_picture3->setAutoFillBackground(true);
    m_label6 = PlaceInside<QLabel>(m_picture3, "Label6", QRect(24, 8, 81, 17));
    m_label6->setText(u"処理中(100%)"_s);
    QPalette red = m_label6->palette();
    red.setColor(QPalette::WindowText, kProgressRed);
    m_label6->setPalette(red);
    m_shape1 = PlaceInside<Shape>(m_picture3, "Shape1", QRect(6, 24, 100, 9));
    m_shape1->SetBorderColor(system.color(QPalette::WindowText));
    m_shape2 = PlaceInside<Shape>(m_picture3, "Shape2", QRect(6, 24, 1, 9));
    m_shape2->SetFillColor(kProgressRed);
    m_picture3->hide();
}

void Form1::CreateMenu()
{
    // A context menu rather than a control: the window has no room for one, and its layout stays
    // as users know it. The menu is made once, so that it opens at once and the tests find it.
    m_menu1 = new QMenu(this);
    m_menu1->setObjectName(u"Menu1"_s);
    m_menu1Create = m_menu1->addAction(u"Create"_s);
    m_menu1Create->setObjectName(u"Menu1Create"_s);
    m_menu1CreateExact = m_menu1->addAction(u"Create Exact Table"_s);
    m_menu1CreateExact->setObjectName(u"Menu1CreateExact"_s);
    m_menu1CreateWithin = m_menu1->addAction(u"Create Table Within Size\u2026"_s);
    m_menu1CreateWithin->setObjectName(u"Menu1CreateWithin"_s);
    // In bold, as the entry that does what a click does.
    m_menu1->setDefaultAction(m_menu1Create);
    m_menu1->setToolTipsVisible(true);
}

void Form1::SetToolTips()
{
    SetTip(m_text1,
           tr("The picture to convert (BMP, GIF, JPEG, PNG or WebP): type its path, choose "
              "it in the lists below or drop it on the window."));
    SetTip(m_command1,
           tr("Writes the picture as an HTML table into a file beside it (.html). Right-click "
              "for a menu with \u201CCreate Exact Table\u201D and a table within a size."));
    SetTip(m_drive1, tr("The drive to look for pictures on."));
    SetTip(m_dir1, tr("The folder to look for pictures in; double-click a folder to open it."));
    SetTip(m_file1, tr("The pictures in the folder; click one to put its path in the box."));

    SetTip(m_noColspan, tr("No COLSPAN: pixels of one colour side by side stay separate cells."));
    SetTip(m_noRowspan,
           tr("No ROWSPAN: pixels of one colour one above the other stay separate cells."));
    SetTip(m_addQuotes, tr("Puts every attribute value in double quotes: BGCOLOR=\"#FF0000\"."));
    SetTip(m_colspanSkipTopLine,
           tr("Leaves the top row out of every merge. With \u201CRowspan Skip Left "
              "Line\u201D too, every browser draws the table exactly."));
    SetTip(m_rowspanSkipLeftLine,
           tr("Leaves the left column out of every merge. With \u201CColspan Skip "
              "Top Line\u201D too, every browser draws the table exactly."));
    SetTip(m_netscapeFiller,
           tr("Puts an empty table into every cell, so that Netscape Navigator "
              "draws the cell."));
    SetTip(m_noBothspan, tr("No cells that span rows and columns at once."));
    SetTip(m_noCellSize,
           tr("No WIDTH and HEIGHT on the cells: the table gets the picture's "
              "whole size instead."));

    SetTip(m_text4, tr("The table's BORDER attribute, in pixels."));
    SetTip(m_text5, tr("The table's CELLSPACING attribute: pixels between the cells."));
    SetTip(m_text6, tr("The table's CELLPADDING attribute: pixels inside each cell."));
    SetTip(m_text2, tr("Width of the cell of one picture pixel, in pixels on the page."));
    SetTip(m_text3, tr("Height of the cell of one picture pixel, in pixels on the page."));
    SetTip(m_text7, tr("How far apart colours may be and still be merged into one."));

    SetTip(m_option3, tr("Tags and attributes in capitals: <TD BGCOLOR=#FF0000>."));
    SetTip(m_option4, tr("Tags and attributes in small letters: <td bgcolor=#ff0000>."));
    SetTip(m_option1, tr("Merges runs side by side first, then the ones below each other."));
    SetTip(m_option2, tr("Merges runs below each other first, then the ones side by side."));

    SetTip(m_menu1CreateExact,
           tr("The fewest cells that every browser draws exactly, pixel for pixel; the merge "
              "boxes and \u201CPriority\u201D do not apply."));
    SetTip(m_menu1CreateWithin,
           tr("A table no larger than the size you give, for an e-mail or a page that must stay "
              "small: the exact table when it fits, otherwise the one-colour rectangles that look "
              "most like the picture. The merge boxes, \u201CPriority\u201D and the colour merge "
              "do not apply."));
}

void Form1::SetTabOrder()
{
    // Text7 keeps its place in the order; hidden, it is passed over. Check7, which Check8 covers,
    // takes no focus and has no place in it. The order the eye reads the window in: the left column of check boxes down to "Not Add
    // Width/Height" below "Netscape Navigator", then the number boxes, then the two frames.
    QWidget *const order[] = {
        m_text1,
        m_command1,
        m_drive1,
        m_dir1,
        m_file1,
        m_noColspan,
        m_noRowspan,
        m_addQuotes,
        m_colspanSkipTopLine,
        m_rowspanSkipLeftLine,
        m_netscapeFiller,
        m_noCellSize,
        m_text4,
        m_text5,
        m_text6,
        m_text2,
        m_text3,
        m_text7,
        m_option3,
        m_option4,
        m_option1,
        m_option2,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

ConversionSettings Form1::CurrentSettings() const
{
    ConversionSettings settings;
    settings.ImagePath = Utf8FromQString(m_text1->text());
    settings.CellWidth = Utf8FromQString(m_text2->text());
    settings.CellHeight = Utf8FromQString(m_text3->text());
    settings.Border = Utf8FromQString(m_text4->text());
    settings.CellSpacing = Utf8FromQString(m_text5->text());
    settings.CellPadding = Utf8FromQString(m_text6->text());
    settings.ColorMerge = Utf8FromQString(m_text7->text());
    settings.NoColspan = m_noColspan->isChecked();
    settings.NoRowspan = m_noRowspan->isChecked();
    settings.AddQuotes = m_addQuotes->isChecked();
    settings.ColspanSkipTopLine = m_colspanSkipTopLine->isChecked();
    settings.RowspanSkipLeftLine = m_rowspanSkipLeftLine->isChecked();
    settings.NetscapeFiller = m_netscapeFiller->isChecked();
    settings.NoBothspan = m_noBothspan->isChecked();
    settings.NoCellSize = m_noCellSize->isChecked();
    settings.ColspanFirst = m_option1->isChecked();
    settings.CapitalLetters = m_option3->isChecked();
    return settings;
}

void Form1::Form_Load()
{
    m_file1->SetPattern(kPictureFilter.toString());
}

void Form1::Command1_Click()
{
    CreateTable(false);
}

void Form1::Command1_ContextMenu(const QPoint &globalPos)
{
    // The context-menu key may arrive both as a key and as the system's context menu event.
    if (m_menu1->isVisible())
        return;
    m_menu1->popup(globalPos);
}

void Form1::Menu1CreateExact_Click()
{
    CreateTable(true);
}

void Form1::Menu1CreateWithin_Click()
{
    if (m_running)
        return;
    QInputDialog dialog(this);
    dialog.setObjectName(u"SizeDialog"_s);
    dialog.setWindowTitle(u"Create Table Within Size"_s);
    dialog.setLabelText(tr("Largest file size, in kB (1000 bytes):"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(1, 1000000);
    dialog.setIntValue(m_maxKilobytes);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_maxKilobytes = dialog.intValue();
    CreateTable(false, std::to_string(m_maxKilobytes) + "KB");
}

void Form1::CreateTable(bool exact, const std::string &maxBytes)
{
    // A press or a menu entry during a run reaches here through the run's own event processing.
    // The run in progress holds the window's one engine, so another cannot start; it is dropped.
    if (m_running)
        return;
    const QString path = m_text1->text();
    ConversionSettings settings = CurrentSettings();
    settings.Exact = exact;
    settings.MaxBytes = maxBytes;

    QString failure;
    const qint64 shownBefore = m_picture1->Image().cacheKey();
    SetRunning(true);
    try {
        m_conversion->RunConversion(settings);
    } catch (const ConversionError &error) {
        // Cancelled: the window is closing, which is all the user needs to see.
        if (error.Kind() != ErrorKind::Cancelled)
            failure = QStringFromUtf8(error.what());
    } catch (const std::exception &error) {
        // The engine turns its own failures into ConversionError; this is a last guard, so that
        // nothing unwinds through Qt's event dispatch.
        failure = QStringFromUtf8(error.what());
    }
    SetRunning(false);

    if (!failure.isEmpty()) {
        // The preview shows the picture that failed when it could be read (its table could not
        // be written); otherwise nothing, rather than an earlier picture beside this message.
        if (m_picture1->Image().cacheKey() == shownBefore) {
            m_picture1->SetImage(QImage());
            m_picture1->resize(kPicture1StartSize);
        }
        ShowWarning(ConversionFailure(path, failure));
    }
    if (m_closeRequested)
        close();
}

void Form1::Drive1_Change()
{
    const QString drive = m_drive1->Drive();
    QString reason;
    if (!m_dir1->SetPath(drive, &reason)) {
        m_drive1->RevertChange();
        ShowWarning(
            PathMessage().Say(tr("Cannot open the drive")).Name(drive).Say(u": "_s + reason));
    }
}

void Form1::Dir1_Change()
{
    m_file1->SetPath(m_dir1->Path());
}

void Form1::File1_Click()
{
    const QString name = m_file1->FileName();
    if (!name.isEmpty())
        m_text1->setText(FullPathOf(m_file1->Path(), name));
}

void Form1::OpenPicture(const QString &path)
{
    // As a dropped file: the lists walk to it, and the path box holds its full path.
    ChooseFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

void Form1::SetRunning(bool running)
{
    m_running = running;
    if (running) {
        m_host->ClearStop();
        // Every control stays usable during a run; the cursor says that work is under way.
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // The run is further up this thread's stack, inside its own event processing: the window
        // can go only once the run has unwound. It stops at its next yield and Command1_Click
        // closes the window then.
        m_closeRequested = true;
        m_host->RequestStop();
        event->ignore();
        return;
    }
    m_closeRequested = false;
    m_menu1->close(); // a popup is a window of its own and would outlive the hidden window
    event->accept();
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // From the mouse the menu opens where the pointer is, from the keyboard below the button.
    const auto belowButton
        = [this] { return m_command1->mapToGlobal(QPoint(0, m_command1->height())); };
    if (watched == m_command1 && event->type() == QEvent::ContextMenu) {
        const auto *request = static_cast<const QContextMenuEvent *>(event);
        Command1_ContextMenu(request->reason() == QContextMenuEvent::Mouse ? request->globalPos()
                                                                           : belowButton());
        return true;
    }
    if (watched == m_command1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // Platforms differ in which of these keys they also send as a context menu event (X11:
        // the context-menu key only), so both keys are taken here; Command1_ContextMenu opens one
        // menu however many requests arrive.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            Command1_ContextMenu(belowButton());
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries KeypadModifier; Shift+Return and the like press nothing.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!key->isAutoRepeat())
                m_command1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString Form1::DroppedFile(const QMimeData *data)
{
    // Only the first of several files counts; a web address or a folder is no picture to choose.
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile())
        return {};
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile())
        return {};
    return QDir::cleanPath(file.absoluteFilePath());
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    if (DroppedFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    if (DroppedFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ChooseFile(path);
}

void Form1::ChooseFile(const QString &path)
{
    const QFileInfo file(path);
    // The lists go where the user would have walked: drive, folder, the file marked. The file
    // list is filled anew even when it already shows the folder, which may have changed since.
    // A folder that cannot be listed leaves the lists where they are.
    if (m_dir1->SetPath(file.path())) {
        m_drive1->SetDriveFor(m_dir1->Path());
        m_file1->SetPath(m_dir1->Path());
        m_file1->SelectQuietly(file.fileName());
        m_text1->setText(FullPathOf(m_file1->Path(), file.fileName()));
    } else {
        m_text1->setText(path);
    }
}

PathMessage Form1::ConversionFailure(const QString &picture, const QString &reason)
{
    PathMessage message;
    message.Say(tr("Cannot convert")).Name(picture);
    // The reason may name the HTML file, which the engine calls by the path it was given.
    const QString output = QStringFromUtf8(OutputPathFor(Utf8FromQString(picture)));
    const qsizetype at = reason.indexOf(output);
    if (at >= 0)
        return message.Say(u": "_s + reason.left(at))
            .Name(output)
            .Say(reason.mid(at + output.size()));
    return message.Say(u": "_s + reason);
}

void Form1::ShowWarning(const PathMessage &message)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
    // Plain text: a file may be called "<b>.bmp".
    box.setTextFormat(Qt::PlainText);
    // The box grows up to about half the screen before it wraps its lines; a path's line stays
    // well inside that, so that it is never broken, and the details hold it whole.
    int width = kPathLineWidth;
    if (const QScreen *screen = this->screen())
        width = qMin(width, screen->availableGeometry().width() / 2 - 100);
    const QString fitted = message.Fitted(box.fontMetrics(), width);
    box.setText(fitted);
    const QString whole = message.Whole();
    if (fitted != whole)
        box.setDetailedText(whole);
    box.exec();
}

} // namespace tesselka
