#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

namespace tesselka {

// The roots of the drives the chooser offers: the drive letters on Windows ("C:/"); elsewhere
// "/" first, then the mount points of the other file systems that hold files (see ListsAsDrive),
// in the order the system lists them. Every root ends in the separator.
QStringList MountedDriveRoots();

// The drive list: a drop-down list of drive roots. A choice by the user that differs from the
// current drive raises Change(); setting the drive from the program raises nothing.
class DriveListBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveListBox(QWidget *parent = nullptr);

    // The current drive's root ("/", "/media/stick/", "C:/"); empty when the list is empty.
    QString Drive() const;
    // Makes the drive whose root holds `path` current: the longest root that `path` lies under.
    // Raises nothing.
    void SetDriveFor(const QString &path);
    // Goes back to the drive that was current before the last Change(), for a drive that turned
    // out to be unusable. Raises nothing.
    void RevertChange();

    // Lists exactly these roots, keeping the current drive when it is among them. The list
    // fills itself from MountedDriveRoots() when made and each time it opens.
    void SetDrives(const QStringList &roots);

    void showPopup() override;

signals:
    void Change();

private:
    void OnActivated(int index);

    QString m_drive;         // the current drive, as last accepted
    QString m_previousDrive; // what RevertChange goes back to
};

} // namespace tesselka
