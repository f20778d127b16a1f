/*
 * Tests how a picture file is chosen in the main window: through the drive, folder and file lists,
 * or by dropping a file on it. Each test row works in a temporary folder of its own, fills it with
 * empty files, opens a real Form1 there with FormIn and then acts through mouse, key and drag
 * events. It checks the result in the widgets, found by object name with Child: the paths of the
 * lists, the text of the path box and the message boxes caught. The free functions for paths and
 * drives are tested directly from tables of rows.
 */
#include "tests/ui/test_support.h"
#include "ui/chooser_path.h"
#include "ui/dir_list_box.h"
#include "ui/drive_list_box.h"
#include "ui/file_list_box.h"
#include "ui/form1.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;
using tesselka::DirListBox;
using tesselka::DriveListBox;
using tesselka::FileListBox;
using tesselka::Form1;
using tesselka::test::Child;
using tesselka::test::MessageBoxCatcher;

namespace {

// Keeps the order from top to bottom, so comparing the result with an expected list checks the
// sorting as well as the content.
QStringList TextsOf(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// The counterpart of TextsOf for the directory list: the whole folder behind each item, where the
// item's text may show just its last name.
QStringList FoldersOf(const QListWidget *list)
{
    QStringList folders;
    for (int i = 0; i < list->count(); ++i)
        folders.append(DirListBox::FolderOf(list->item(i)));
    return folders;
}

// The folders from the root down to `folder`, as the directory list names them.
QStringList ChainTo(const QString &folder)
{
    QStringList chain;
    QDir walk(folder);
    chain.prepend(walk.absolutePath());
    // Climbs one level at a time and puts each folder in front: /tmp/x gives "/", "/tmp",
    // "/tmp/x". The root is tested before cdUp, and a parent that cannot be entered ends the chain
    // too.
    while (!walk.isRoot() && walk.cdUp())
        chain.prepend(walk.absolutePath());
    return chain;
}

// Matches the whole text, case included, and gives nullptr when no item has it; the click helpers
// below need a real item.
QListWidgetItem *ItemNamed(const QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void ClickItem(QListWidget *list, QListWidgetItem *item)
{
    // visualItemRect is in the viewport's coordinates, so the item has to be scrolled into view
    // first, or the click could land outside the list.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Two clicks at one place in quick succession, which the window turns into a double-click.
void DoubleClickItem(QListWidget *list, QListWidgetItem *item)
{
    list->scrollToItem(item);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Creates an empty file, or empties one that exists; false when its folder is missing or not
// writable. Empty files are enough here because these tests look at names and paths and never load
// a picture.
bool Touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Drags `data` onto the window at `place` and drops it there. The events go to the window's
// platform window, which hands them to the widget under the point or, where that takes no drops,
// to its nearest parent that does: the way a file manager's drag arrives. Returns whether the
// drag was taken, that is whether the cursor showed that it may be dropped, and the drop accepted.
bool DropOn(QWidget &window, const QPoint &place, const QMimeData &data)
{
    // The platform window exists once the widget has been shown; without it there is nothing to
    // drag onto, which counts as refused.
    QWindow *handle = window.windowHandle();
    if (!handle)
        return false;
    // All three actions are offered, so a refusal cannot come from a missing action.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(place, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &enter);
    // A refused drag ends with a leave event and no drop, as it does for a user whose cursor shows
    // that dropping is not possible.
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(handle, &leave);
        return false;
    }
    QDragMoveEvent move(place, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QDropEvent drop(QPointF(place), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &drop);
    // Both answers count: the move decides what the cursor shows, the drop whether the file was
    // taken.
    return move.isAccepted() && drop.isAccepted();
}

// Places on the window where a file may land: on the path box, a number box, a check box, the
// lists, the preview, and the bare window between the controls.
const QList<QPair<const char *, QPoint>> kDropPlaces = {
    {"Text1", {100, 16}},  {"Text4", {288, 144}},    {"Check3", {60, 176}}, {"Dir1", {60, 100}},
    {"File1", {240, 120}}, {"Picture1", {250, 270}}, {"Form1", {4, 4}},
};

} // namespace

// Qt Test calls the private slots as test functions, with init before and cleanup after each data
// row. A slot ending in _data fills the table from which the test of the same name fetches its
// columns by name and type, so the two have to agree. The data slot runs before init, which is why
// rows write "<root>" or relative paths instead of using m_root.
class ChooserTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullPathOf_data();
    void fullPathOf();
    void listsAsDrive_data();
    void listsAsDrive();
    void mountedDrivesStartAtTheRoot();
    void startsInTheCurrentFolder();
    void fileListShowsPicturesOfAnyLetterCase();
    void choosingAFileWritesItsPath();
    void folderListShowsAncestorsThenSubfolders();
    void openingAFolderMovesTheFileList_data();
    void openingAFolderMovesTheFileList();
    void folderThatCannotBeOpenedKeepsThePrevious();
    void choosingADriveMovesBothLists_data();
    void choosingADriveMovesBothLists();
    void droppedFileIsChosen_data();
    void droppedFileIsChosen();
    void dropOfAnythingButALocalFileIsRefused_data();
    void dropOfAnythingButALocalFileIsRefused();

private:
    // A window whose lists stand in `folder`, as if the user had opened it.
    std::unique_ptr<Form1> FormIn(const QString &folder);

    // Replaced for every row, so files left by one row are never seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root; // m_dir's path, absolute and clean
};

void ChooserTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Links in the path of the temporary folder are resolved here, because the tests compare
    // m_root literally with the paths the lists report.
    m_root = QDir::cleanPath(QFileInfo(m_dir->path()).canonicalFilePath());
}

void ChooserTest::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with its content.
    m_dir.reset();
}

// Shows the window first, since clicks and drags need it on the screen, and then moves the
// directory list; the file list is expected to follow. Problems are only warned about, because
// QVERIFY leaves a function with a plain return and this one has a result. The caller's own
// comparisons then fail.
std::unique_ptr<Form1> ChooserTest::FormIn(const QString &folder)
{
    auto form = std::make_unique<Form1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the window was not exposed");
    if (!Child<DirListBox>(*form, "Dir1")->SetPath(folder))
        qWarning("cannot open %s", qPrintable(folder));
    return form;
}

void ChooserTest::fullPathOf_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    // clang-format off
    QTest::newRow("root")                 << u"/"_s           << u"cat.bmp"_s  << u"/cat.bmp"_s;
    // A root already ends in a slash, and no second one may be added.
    QTest::newRow("drive root")           << u"C:/"_s         << u"cat.bmp"_s  << u"C:/cat.bmp"_s;
    QTest::newRow("folder")               << u"/home/ann"_s   << u"cat.bmp"_s  << u"/home/ann/cat.bmp"_s;
    QTest::newRow("folder on a drive")    << u"C:/pics"_s     << u"a.GIF"_s    << u"C:/pics/a.GIF"_s;
    QTest::newRow("folder ending in /")   << u"/home/ann/"_s  << u"cat.bmp"_s  << u"/home/ann/cat.bmp"_s;
    // Only "/" counts as a separator, so the backslash stays an ordinary character of the folder
    // and "/" is put before the name.
    QTest::newRow("backslash not a separator") << u"C:\\pics"_s << u"a.jpg"_s << u"C:\\pics/a.jpg"_s;
    QTest::newRow("blank in names")       << u"/my pics"_s    << u"a b.jpg"_s  << u"/my pics/a b.jpg"_s;
    QTest::newRow("non-ASCII")            << u"/写真"_s        << u"猫.jpeg"_s  << u"/写真/猫.jpeg"_s;
    // clang-format on
}

void ChooserTest::fullPathOf()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(tesselka::FullPathOf(folder, name), path);
}

void ChooserTest::listsAsDrive_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("listed");

    // clang-format off
    QTest::newRow("root")             << u"/"_s              << QByteArray("ext4")     << true;
    QTest::newRow("home")             << u"/home"_s          << QByteArray("btrfs")    << true;
    QTest::newRow("stick")            << u"/media/ann/STICK"_s << QByteArray("vfat")   << true;
    QTest::newRow("network")          << u"/mnt/nas"_s       << QByteArray("nfs4")     << true;
    // From here on come mounts that the drive list leaves out, by where they are or by the type of
    // their file system.
    QTest::newRow("proc")             << u"/proc"_s          << QByteArray("proc")     << false;
    QTest::newRow("under sys")        << u"/sys/fs/cgroup"_s << QByteArray("cgroup2")  << false;
    QTest::newRow("under dev")        << u"/dev/shm"_s       << QByteArray("tmpfs")    << false;
    QTest::newRow("under run")        << u"/run/user/1000"_s << QByteArray("tmpfs")    << false;
    QTest::newRow("snap image")       << u"/snap/core/17"_s  << QByteArray("squashfs") << false;
    // Nothing else in the table rules out /tmp by its place, so the type tmpfs has to decide here.
    QTest::newRow("memory elsewhere") << u"/tmp"_s           << QByteArray("tmpfs")    << false;
    // The system folders must match as whole names: "/running" begins with the letters of "/run"
    // but does not lie under it, and "/devices" is the same case for "/dev".
    QTest::newRow("name like run")    << u"/running"_s       << QByteArray("ext4")     << true;
    QTest::newRow("name like dev")    << u"/devices"_s       << QByteArray("xfs")      << true;
    // clang-format on
}

void ChooserTest::listsAsDrive()
{
    QFETCH(QString, root);
    QFETCH(QByteArray, type);
    QFETCH(bool, listed);
    QCOMPARE(tesselka::ListsAsDrive(root, type), listed);
}

// Reads the mounts of the machine that runs the test, so it checks only what holds on any of them:
// there is at least one root, and each is an existing folder that is listed once.
void ChooserTest::mountedDrivesStartAtTheRoot()
{
    const QStringList roots = tesselka::MountedDriveRoots();
    QVERIFY(!roots.isEmpty());
#ifndef Q_OS_WIN
    QCOMPARE(roots.first(), u"/"_s);
#endif
    for (const QString &root : roots) {
        // The closing slash lets a root be compared as a prefix of a path: "/media/a/" is no
        // prefix of "/media/ab/x", whereas "/media/a" would be.
        QVERIFY2(root.endsWith(u'/'), qPrintable(root));
        QVERIFY2(QFileInfo(root).isDir(), qPrintable(root));
        QCOMPARE(roots.count(root), 1);
    }
}

// A window on its own, without FormIn, because the subject is the state the constructor leaves.
void ChooserTest::startsInTheCurrentFolder()
{
    Form1 form;
    const QString current = QDir::cleanPath(QDir::currentPath());
    auto *dir1 = Child<DirListBox>(form, "Dir1");
    auto *file1 = Child<FileListBox>(form, "File1");
    auto *drive1 = Child<DriveListBox>(form, "Drive1");
    QCOMPARE(dir1->Path(), current);
    QCOMPARE(file1->Path(), current);
    QCOMPARE(file1->Pattern(), u"*.BMP;*.GIF;*.JPG;*.JPEG;*.PNG;*.WEBP"_s);
    // The current folder lies below the chosen drive, as "/home/ann" does below "/". The second
    // half covers a current folder that is itself a drive's root: the clean path "/mnt/nas" lacks
    // the slash of "/mnt/nas/".
    QVERIFY2(current.startsWith(drive1->Drive()) || current + u'/' == drive1->Drive(),
             qPrintable(drive1->Drive()));
    // No file is chosen at the start, so the path box is empty.
    QCOMPARE(Child<QLineEdit>(form, "Text1")->text(), QString());
}

// Of twelve files seven are listed. "f.txt" and "k.png.txt" end in another suffix, "gbmp" and
// "jpng" have the letters without the dot, and ".hidden.bmp" is a hidden file.
void ChooserTest::fileListShowsPicturesOfAnyLetterCase()
{
    for (const char16_t *name :
         {u"a.bmp", u"b.GIF", u"c.Jpg", u"d.jpeg", u"e.png", u"f.txt", u"gbmp", u".hidden.bmp",
          u"h.PNG", u"i.pNg", u"jpng", u"k.png.txt"})
        QVERIFY(Touch(m_dir->filePath(QString::fromUtf16(name))));
    QVERIFY(QDir(m_root).mkdir(u"folder.bmp"_s)); // a folder is no file, whatever its name

    const auto form = FormIn(m_root);
    QCOMPARE(TextsOf(Child<FileListBox>(*form, "File1")),
             (QStringList{u"a.bmp"_s, u"b.GIF"_s, u"c.Jpg"_s, u"d.jpeg"_s, u"e.png"_s, u"h.PNG"_s,
                          u"i.pNg"_s}));
}

void ChooserTest::choosingAFileWritesItsPath()
{
    for (const char16_t *name : {u"a.bmp", u"b.GIF", u"c.Jpg"})
        QVERIFY(Touch(m_dir->filePath(QString::fromUtf16(name))));
    const auto form = FormIn(m_root);
    auto *file1 = Child<FileListBox>(*form, "File1");
    auto *text1 = Child<QLineEdit>(*form, "Text1");
    auto *preview = Child<QWidget>(*form, "Picture1");
    // Remembered to show at the end that choosing a file leaves the preview as it was.
    const QRect previewGeometry = preview->geometry();

    ClickItem(file1, ItemNamed(file1, u"b.GIF"_s));
    QCOMPARE(text1->text(), m_root + u"/b.GIF"_s);

    // Moving the selection by keyboard has to write the path just as a click does: Down goes from
    // b.GIF to c.Jpg.
    QTest::keyClick(file1, Qt::Key_Down);
    QCOMPARE(text1->text(), m_root + u"/c.Jpg"_s);

    // A click on the file already chosen writes its path again over what was typed.
    text1->setText(u"typed"_s);
    // The selection does not change with this click, so a path box updated only on a change of
    // selection would keep "typed".
    ClickItem(file1, ItemNamed(file1, u"c.Jpg"_s));
    QCOMPARE(text1->text(), m_root + u"/c.Jpg"_s);

    // Choosing loads nothing: only a run does.
    QCOMPARE(preview->geometry(), previewGeometry);
}

void ChooserTest::folderListShowsAncestorsThenSubfolders()
{
    const QString here = m_root + u"/here"_s;
    // "b" is made before "A", so the order expected below cannot come from the order of creation;
    // ".hidden" must not appear at all.
    for (const QString &folder : {u"here"_s, u"here/b"_s, u"here/A"_s, u"here/.hidden"_s})
        QVERIFY(QDir(m_root).mkpath(folder));
    const auto form = FormIn(here);
    auto *dir1 = Child<DirListBox>(*form, "Dir1");

    QStringList folders = ChainTo(here);
    // The subfolders follow directly after the opened folder, which is the last one of the chain.
    folders << here + u"/A"_s << here + u"/b"_s;
    QCOMPARE(FoldersOf(dir1), folders);

    QStringList texts;
    for (const QString &folder : ChainTo(here))
        texts << (texts.isEmpty() ? QDir::toNativeSeparators(folder) : QDir(folder).dirName());
    texts << u"A"_s << u"b"_s;
    QCOMPARE(TextsOf(dir1), texts);
    // The current folder is the one marked.
    QCOMPARE(DirListBox::FolderOf(dir1->currentItem()), here);
}

void ChooserTest::openingAFolderMovesTheFileList_data()
{
    QTest::addColumn<QString>("open"); // the item's text
    QTest::addColumn<QString>("folder");
    QTest::newRow("subfolder") << u"inner"_s << u"outer/inner"_s;
    // "<root>" stands for the temporary folder, whose name is not known yet; the empty folder
    // means that m_root itself is the target.
    QTest::newRow("ancestor") << u"<root>"_s << QString();
}

void ChooserTest::openingAFolderMovesTheFileList()
{
    QFETCH(QString, open);
    QFETCH(QString, folder);

    QVERIFY(QDir(m_root).mkpath(u"outer/inner"_s));
    QVERIFY(Touch(m_root + u"/outer/inner/in.bmp"_s));
    QVERIFY(Touch(m_root + u"/top.jpg"_s));
    const auto form = FormIn(m_root + u"/outer"_s);
    auto *dir1 = Child<DirListBox>(*form, "Dir1");
    auto *file1 = Child<FileListBox>(*form, "File1");
    // "outer" holds a folder and no picture, so whatever the file list shows later must come from
    // the move.
    QVERIFY(TextsOf(file1).isEmpty());

    const QString target = folder.isEmpty() ? m_root : m_root + u'/' + folder;
    // The ancestor's item carries just the last part of its path, so that is the text to look for.
    const QString name = open == u"<root>"_s ? QFileInfo(m_root).fileName() : open;
    DoubleClickItem(dir1, ItemNamed(dir1, name));

    QCOMPARE(dir1->Path(), target);
    QCOMPARE(file1->Path(), target);
    // Each target holds exactly one picture with a name of its own, which tells the two folders
    // apart.
    QCOMPARE(TextsOf(file1),
             folder.isEmpty() ? QStringList{u"top.jpg"_s} : QStringList{u"in.bmp"_s});
}

// Opens an item whose folder was deleted after it was listed. One warning naming the folder is
// expected, both lists stay where they were, and the directory list is read again.
void ChooserTest::folderThatCannotBeOpenedKeepsThePrevious()
{
    QVERIFY(QDir(m_root).mkpath(u"gone"_s));
    QVERIFY(Touch(m_root + u"/here.bmp"_s));
    const auto form = FormIn(m_root);
    auto *dir1 = Child<DirListBox>(*form, "Dir1");
    auto *file1 = Child<FileListBox>(*form, "File1");
    QListWidgetItem *gone = ItemNamed(dir1, u"gone"_s);
    QVERIFY(gone);
    // Deleted only after FormIn has filled the list; earlier, there would be no item to open.
    QVERIFY(QDir(m_root).rmdir(u"gone"_s));

    // In place before the double-click, so that the box it raises is caught.
    MessageBoxCatcher messages;
    DoubleClickItem(dir1, gone);

    QCOMPARE(messages.boxes.size(), 1);
    QCOMPARE(messages.boxes.first().icon, QMessageBox::Warning);
    // The message shows the path with the platform's separators, so the expected text is converted
    // in the same way.
    const QString shown = QDir::toNativeSeparators(m_root + u"/gone"_s);
    QVERIFY2(messages.boxes.first().text.contains(shown), qPrintable(messages.boxes.first().text));
    QCOMPARE(dir1->Path(), m_root);
    QCOMPARE(file1->Path(), m_root);
    QCOMPARE(TextsOf(file1), QStringList{u"here.bmp"_s});
    // Looked up afresh by its text, as the item that `gone` pointed to has left the list.
    QVERIFY(!ItemNamed(dir1, u"gone"_s)); // the list shows what is there now
}

// Both rows take the same steps; only whether the second drive exists differs, and with it which
// half of the checks applies.
void ChooserTest::choosingADriveMovesBothLists_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("another drive") << true;
    QTest::newRow("drive that is not there") << false;
}

void ChooserTest::choosingADriveMovesBothLists()
{
    QFETCH(bool, exists);

    QVERIFY(QDir(m_root).mkpath(u"start"_s));
    QVERIFY(Touch(m_root + u"/on-drive.gif"_s));
    const QString start = m_root + u"/start"_s;
    // Written with a closing slash, like the roots of real drives. The lists report the folder
    // without it, which is why the checks below compare with m_root.
    const QString drive = exists ? m_root + u'/' : m_root + u"/not-mounted/"_s;
    const auto form = FormIn(start);
    auto *drive1 = Child<DriveListBox>(*form, "Drive1");
    auto *dir1 = Child<DirListBox>(*form, "Dir1");
    auto *file1 = Child<FileListBox>(*form, "File1");
    // A fixed list in place of the machine's mounts, so that index 1 is known to be the drive
    // under test.
    drive1->SetDrives({u"/"_s, drive});
    drive1->setCurrentIndex(0);
    // The drive that has to be selected again when the new one cannot be opened.
    const QString before = drive1->Drive();

    MessageBoxCatcher messages;
    drive1->setFocus();
    // Down steps from index 0 to index 1. A real key press is sent because the test is about a
    // choice by the user, not one set by code.
    QTest::keyClick(drive1, Qt::Key_Down); // the user picks the second drive

    if (exists) {
        QVERIFY(messages.boxes.isEmpty());
        QCOMPARE(drive1->Drive(), drive);
        QCOMPARE(dir1->Path(), m_root);
        QCOMPARE(file1->Path(), m_root);
        QCOMPARE(TextsOf(file1), QStringList{u"on-drive.gif"_s});
    } else {
        // After one message nothing may have moved: the drive goes back to the first entry, and
        // both lists still stand in "start".
        QCOMPARE(messages.boxes.size(), 1);
        QVERIFY2(messages.boxes.first().text.contains(QDir::toNativeSeparators(drive)),
                 qPrintable(messages.boxes.first().text));
        QCOMPARE(drive1->Drive(), before);
        QCOMPARE(drive1->currentIndex(), 0);
        QCOMPARE(dir1->Path(), start);
        QCOMPARE(file1->Path(), start);
    }
}

// With several files the first one dropped counts, so the same pair is given in both orders and
// expects a different file each time.
void ChooserTest::droppedFileIsChosen_data()
{
    QTest::addColumn<QStringList>("dropped"); // below the test's folder
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("listed"); // whether the file list shows it

    // clang-format off
    QTest::newRow("one picture")       << QStringList{u"pics/cat.png"_s}                   << u"pics/cat.png"_s   << true;
    QTest::newRow("blanks, non-ASCII") << QStringList{u"my pics/猫 1.JPG"_s}               << u"my pics/猫 1.JPG"_s << true;
    QTest::newRow("two: the first")    << QStringList{u"pics/cat.png"_s, u"other/dog.bmp"_s} << u"pics/cat.png"_s << true;
    QTest::newRow("two, other order")  << QStringList{u"other/dog.bmp"_s, u"pics/cat.png"_s} << u"other/dog.bmp"_s << true;
    QTest::newRow("on a drive's root") << QStringList{u"top.gif"_s}                        << u"top.gif"_s        << true;
    // The path is taken although the file is no picture; the file list moves to its folder but
    // does not show it, so nothing is selected there.
    QTest::newRow("not a picture")     << QStringList{u"pics/notes.txt"_s}                 << u"pics/notes.txt"_s << false;
    // Made after the window listed its folder, the one the lists already show.
    QTest::newRow("new in the folder shown") << QStringList{u"start/new.bmp"_s}            << u"start/new.bmp"_s  << true;
    // clang-format on
}

// A file dropped anywhere on the window is chosen as it would be in the lists: the drive, folder
// and file lists move to it and the path box gets its full path.
void ChooserTest::droppedFileIsChosen()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, chosen);
    QFETCH(bool, listed);

    for (const QString &folder : {u"pics"_s, u"other"_s, u"my pics"_s, u"start"_s})
        QVERIFY(QDir(m_root).mkpath(folder));
    for (const QString &file : {u"pics/cat.png"_s, u"pics/notes.txt"_s, u"other/dog.bmp"_s,
                                u"my pics/猫 1.JPG"_s, u"top.gif"_s})
        QVERIFY(Touch(m_root + u'/' + file));
    // The folder and the name come from the chosen file alone; other dropped files must leave no
    // trace in the lists.
    const QString folder = QFileInfo(m_root + u'/' + chosen).path();
    const QString name = QFileInfo(chosen).fileName();

    // Every place gets a new window, so that no drop profits from what an earlier one has set.
    // Seven rows at seven places make 49 drops.
    for (const auto &[placeName, place] : kDropPlaces) {
        const auto form = FormIn(m_root + u"/start"_s);
        auto *text1 = Child<QLineEdit>(*form, "Text1");
        auto *drive1 = Child<DriveListBox>(*form, "Drive1");
        auto *dir1 = Child<DirListBox>(*form, "Dir1");
        auto *file1 = Child<FileListBox>(*form, "File1");
        // The test's folder as a drive of its own, so that the drop has to pick the drive too.
        drive1->SetDrives({u"/"_s, m_root + u'/'});
        drive1->setCurrentIndex(0);
        // Text that the drop has to replace.
        text1->setText(u"typed before"_s);
        // For the row with "start" the file appears only now, after the window has listed that
        // folder. The file list has to be read again although its path does not change.
        if (chosen.startsWith(u"start/"_s))
            QVERIFY(Touch(m_root + u'/' + chosen));
        const QString where = QString::fromLatin1(placeName);
        // Checks that each place still hits the control it is named for, so that a changed layout
        // cannot quietly test the wrong one. Lists are covered by their scroll area's viewport,
        // and where childAt finds no child the point is on the bare window.
        QCOMPARE(form->childAt(place) ? form->childAt(place)->objectName() : u"Form1"_s,
                 where == u"Dir1"_s || where == u"File1"_s ? u"qt_scrollarea_viewport"_s : where);

        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : dropped)
            urls.append(QUrl::fromLocalFile(m_root + u'/' + file));
        data.setUrls(urls);
        MessageBoxCatcher messages;
        QVERIFY2(DropOn(*form, place, data), placeName);

        QCOMPARE(text1->text(), m_root + u'/' + chosen);
        QCOMPARE(dir1->Path(), folder);
        QCOMPARE(file1->Path(), folder);
        // For an unlisted file the name must be empty: a selection left from before would
        // contradict the path box.
        QVERIFY2(file1->FileName() == (listed ? name : QString()),
                 qPrintable(u"%1: %2 of %3"_s.arg(where, file1->FileName(),
                                                  TextsOf(file1).join(u", "_s))));
        // Where m_root starts at "/", both drives contain the file, and the one expected is the
        // closer match, not the first.
        QCOMPARE(drive1->Drive(), m_root + u'/');
        QVERIFY(messages.boxes.isEmpty());
        // Removed again so that the next place also starts with a listing that lacks the file.
        if (chosen.startsWith(u"start/"_s))
            QVERIFY(QFile::remove(m_root + u'/' + chosen));
    }
}

void ChooserTest::dropOfAnythingButALocalFileIsRefused_data()
{
    QTest::addColumn<QStringList>("urls"); // "<root>" stands for the test's folder
    QTest::addColumn<QString>("text");     // plain text the drag carries as well

    // clang-format off
    QTest::newRow("web address")         << QStringList{u"https://example.org/cat.png"_s}                        << QString();
    // The first address decides: a local file behind a web address does not make the drag
    // acceptable.
    QTest::newRow("web address first")   << QStringList{u"https://example.org/cat.png"_s, u"file://<root>/cat.png"_s} << QString();
    QTest::newRow("a folder")            << QStringList{u"file://<root>/pics"_s}                                 << QString();
    // The address is local and well formed, but no file is there, and the drag has to be refused
    // before anything is dropped.
    QTest::newRow("a file that is gone") << QStringList{u"file://<root>/gone.bmp"_s}                             << QString();
    // Without addresses the drag carries just text, and text that happens to be the path of an
    // existing file is still no file.
    QTest::newRow("text of a path")      << QStringList{}                                                        << u"<root>/cat.png"_s;
    // clang-format on
}

void ChooserTest::dropOfAnythingButALocalFileIsRefused()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);

    QVERIFY(QDir(m_root).mkpath(u"pics"_s));
    QVERIFY(Touch(m_root + u"/cat.png"_s));
    QMimeData data;
    QList<QUrl> addresses;
    // Taken by value, because replace changes the string in place.
    for (QString url : urls)
        addresses.append(QUrl(url.replace(u"<root>"_s, m_root)));
    // Set only when there are some, so the text row carries no address list at all, not even an
    // empty one.
    if (!addresses.isEmpty())
        data.setUrls(addresses);
    if (!text.isEmpty())
        data.setText(text.replace(u"<root>"_s, m_root));

    for (const auto &[placeName, place] : kDropPlaces) {
        const auto form = FormIn(m_root + u"/pics"_s);
        auto *text1 = Child<QLineEdit>(*form, "Text1");
        text1->setText(u"typed before"_s);

        // DropOn gives false once the drag is refused on entering, and then no drop event has been
        // sent to the window.
        QVERIFY2(!DropOn(*form, place, data), placeName);

        QCOMPARE(text1->text(), u"typed before"_s);
        // Neither list may move, not even for the row whose folder "pics" is the one already
        // shown.
        QCOMPARE(Child<DirListBox>(*form, "Dir1")->Path(), m_root + u"/pics"_s);
        QCOMPARE(Child<FileListBox>(*form, "File1")->Path(), m_root + u"/pics"_s);
        // Delivered straight to the window, past the cursor's refusal, the drop changes nothing.
        QDropEvent drop(QPointF(place), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(text1->text(), u"typed before"_s);
    }
}

// Runs the class with the given command line and returns the result of qExec, which is 0 when no
// test failed.
int RunChooserTests(int argc, char *argv[])
{
    ChooserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chooser_test.moc"
