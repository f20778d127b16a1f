#pragma once

#include "engine/settings/conversion_settings.h"

#include "ui/window_run_host.h"

#include <QStringView>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QMenu;
class QMimeData;
class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tesselka {

class Conversion;
class DirListBox;
class DriveListBox;
class FileListBox;
class PathMessage;
class PictureBox;
class Shape;

// The Qt style the window's fixed pixel layout was drawn for: the classic look, with captions on
// the frame line and 13-pixel check boxes. Qt draws it on every system.
inline constexpr QStringView kWindowStyle = u"Windows";

// The widest line a path takes in a message box, in pixels; a longer path is shortened there.
inline constexpr int kPathLineWidth = 360;

// The program's one window: the picture path with "Create", the drive, folder and file lists that
// choose the picture, the table options, the preview, and the progress panel of a run. Every
// control is a child at a fixed pixel position and carries its name as objectName ("Text1",
// "Check8", …). The window owns the conversion engine for the whole program; "Create" runs it on
// the window's thread, which the run keeps serving by processing events as it goes. The context
// menu of "Create", Menu1, offers the same run and the exact table ("Create Exact Table").
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(const RunPacing &pacing = {}, QWidget *parent = nullptr);
    ~Form1() override;

    // The options a run started now would take, read from the controls as they are shown.
    ConversionSettings CurrentSettings() const;

    // True while a run is in progress, that is while Command1_Click is on the stack.
    bool IsRunning() const { return m_running; }

    // The engine with the state of the last run: MaxX, MaxY and the grid. The run streamed its
    // table to the file, so the lines are empty.
    const Conversion &Engine() const { return *m_conversion; }

    // Starts with the picture `path` (relative to the current folder or absolute): its full path
    // in the path box, the lists at its folder with its name selected when the file list shows
    // it. Nothing is read; a missing picture is reported by "Create", as for a typed path.
    void OpenPicture(const QString &path);

protected:
    // During a run the window stays open until the run has stopped at its next yield; it then
    // closes by itself, without writing the HTML file.
    void closeEvent(QCloseEvent *event) override;

    // A local file dropped on the window is chosen as in the lists (see ChooseFile); anything
    // else is refused before it is dropped.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Return and Enter on "Create" press it; a right-click, the context-menu key and Shift+F10 on
    // it open its menu.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    // Menu1, the context menu of "Create": "Create", which presses the button, "Create Exact
    // Table" and "Create Table Within Size…". It is a popup, so the window's controls, their places and the tab order stay as
    // they are.
    void CreateMenu();
    void SetToolTips();
    void SetTabOrder();

    // The absolute path of the file a drag carries: the first of its addresses, when that is a
    // local file; empty otherwise.
    static QString DroppedFile(const QMimeData *data);
    // Moves the drive, folder and file lists to the file and writes its full path into Text1.
    void ChooseFile(const QString &path);
    // The message for a run of `picture` that failed for `reason`, each path on a line of its own.
    static PathMessage ConversionFailure(const QString &picture, const QString &reason);

    void Form_Load();
    void Command1_Click();
    // Opens Menu1 with its top left corner at `globalPos`, unless it is open already.
    void Command1_ContextMenu(const QPoint &globalPos);
    void Menu1CreateExact_Click();
    // Asks for the largest size the file may take, in kB, and runs within it.
    void Menu1CreateWithin_Click();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();

    // A run with the options shown, and with the exact tiling when `exact`, or within
    // `maxBytes` (a size text, 100KB) when it is not empty, each of which replaces the merges
    // and leaves their check boxes and the priority unread. Ignored during a run.
    void CreateTable(bool exact, const std::string &maxBytes = {});
    // Switches the window between idle and a run in progress.
    void SetRunning(bool running);
    void ShowWarning(const PathMessage &message);

    QLineEdit *m_text1 = nullptr;
    QPushButton *m_command1 = nullptr;
    DriveListBox *m_drive1 = nullptr;
    DirListBox *m_dir1 = nullptr;
    FileListBox *m_file1 = nullptr;
    QCheckBox *m_noColspan = nullptr;
    QCheckBox *m_noRowspan = nullptr;
    QCheckBox *m_addQuotes = nullptr;
    QCheckBox *m_colspanSkipTopLine = nullptr;
    QCheckBox *m_rowspanSkipLeftLine = nullptr;
    QCheckBox *m_netscapeFiller = nullptr;
    QCheckBox *m_noBothspan = nullptr;
    QCheckBox *m_noCellSize = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_label4 = nullptr;
    QLabel *m_label5 = nullptr;
    QLabel *m_label7 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QLineEdit *m_text3 = nullptr;
    QLineEdit *m_text4 = nullptr;
    QLineEdit *m_text5 = nullptr;
    QLineEdit *m_text6 = nullptr;
    QLineEdit *m_text7 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QGroupBox *m_frame2 = nullptr;
    QRadioButton *m_option1 = nullptr;
    QRadioButton *m_option2 = nullptr;
    QRadioButton *m_option3 = nullptr;
    QRadioButton *m_option4 = nullptr;
    QWidget *m_picture2 = nullptr;
    PictureBox *m_picture1 = nullptr;
    QFrame *m_picture3 = nullptr;
    QLabel *m_label6 = nullptr;
    Shape *m_shape1 = nullptr;
    Shape *m_shape2 = nullptr;
    QMenu *m_menu1 = nullptr;
    QAction *m_menu1Create = nullptr;
    QAction *m_menu1CreateExact = nullptr;
    QAction *m_menu1CreateWithin = nullptr;
    // The size last asked for, in kB, kept while the window is open.
    int m_maxKilobytes = 100;

    std::unique_ptr<WindowRunHost> m_host;
    std::unique_ptr<Conversion> m_conversion;
    bool m_running = false;
    bool m_closeRequested = false;
};

} // namespace tesselka
