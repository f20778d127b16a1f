/*
 * Keeps a combo box of drive roots in step with a remembered current and previous drive. Each item
 * shows the root in native form and carries the separator-ended root as its data, which all
 * lookups compare. The two remembered drives are root strings, not indexes, so they can be found
 * again after the list is refilled.
 */
#include "ui/drive_list_box.h"

#include "ui/chooser_path.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

namespace tesselka {

namespace {

// The ending keeps "/media/stick/" from matching "/media/stick2/a" as a prefix.
QString WithSeparator(const QString &root)
{
    return root.endsWith(kPathSeparator) ? root : root + kPathSeparator;
}

} // namespace

QStringList MountedDriveRoots()
{
    QStringList roots;
#ifdef Q_OS_WIN
    for (const QFileInfo &drive : QDir::drives())
        roots.append(WithSeparator(drive.absoluteFilePath()));
#else
    roots.append(QString(kPathSeparator));
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.isRoot())
            continue;
        const QString root = WithSeparator(volume.rootPath());
        if (!ListsAsDrive(volume.rootPath(), volume.fileSystemType()) || roots.contains(root))
            continue;
        // Containers bind single files (/etc/hosts) as mounts of their own.
        if (!QFileInfo(volume.rootPath()).isDir())
            continue;
        roots.append(root);
    }
#endif
    return roots;
}

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent)
{
    SetDrives(MountedDriveRoots());
    // activated also fires when the user picks the entry already shown; OnActivated filters that
    // out.
    connect(this, &QComboBox::activated, this, &DriveListBox::OnActivated);
}

QString DriveListBox::Drive() const
{
    return m_drive;
}

void DriveListBox::SetDriveFor(const QString &path)
{
    const QString folder = WithSeparator(QDir::cleanPath(path));
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
#ifdef Q_OS_WIN
        const bool holds = folder.startsWith(root, Qt::CaseInsensitive);
#else
        const bool holds = folder.startsWith(root);
#endif
        // For "/media/stick/a" both "/" (1 character) and "/media/stick/" (13) match, and the
        // longer one wins.
        if (holds && (best < 0 || root.size() > itemData(best).toString().size()))
            best = i;
    }
    if (best < 0)
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(best);
    m_drive = itemData(best).toString();
    // With both equal, a later RevertChange() stays on this drive.
    m_previousDrive = m_drive;
}

void DriveListBox::RevertChange()
{
    // A root no longer listed gives -1, which leaves nothing selected and the drive empty.
    const int index = findData(m_previousDrive);
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    m_drive = index >= 0 ? m_previousDrive : QString();
}

void DriveListBox::SetDrives(const QStringList &roots)
{
    const QSignalBlocker blocker(this);
    clear();
    for (const QString &root : roots)
        addItem(QDir::toNativeSeparators(root), root);
    int index = findData(m_drive);
    // A current drive that has gone gives way to the first root; an empty list keeps -1.
    if (index < 0 && count() > 0)
        index = 0;
    setCurrentIndex(index);
    m_drive = index >= 0 ? itemData(index).toString() : QString();
    if (findData(m_previousDrive) < 0)
        m_previousDrive = m_drive;
}

void DriveListBox::showPopup()
{
    // Media come and go while the window is open; list what is mounted now.
    SetDrives(MountedDriveRoots());
    QComboBox::showPopup();
}

void DriveListBox::OnActivated(int index)
{
    const QString root = itemData(index).toString();
    if (root == m_drive)
        return;
    // Both fields must be set before the signal, because a listener may read Drive() and call
    // RevertChange() while it is being emitted.
    m_previousDrive = m_drive;
    m_drive = root;
    emit Change();
}

} // namespace tesselka
