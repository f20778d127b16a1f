#pragma once

#include <QListWidget>
#include <QString>

namespace tesselka {

// The directory list: the folders from the root down to the current one, each one step further
// in, then the current folder's subfolders one step further still. Double-clicking a folder (or
// Return on it) opens it; a single click only marks it. Hidden folders are left out.
class DirListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit DirListBox(QWidget *parent = nullptr);

    // The current folder, absolute, with "/" separators; it ends in one only at a root.
    QString Path() const { return m_path; }

    // Makes `path` the current folder and lists it. Raises Change() when the folder differs
    // from the current one. Returns false, with the reason for a person in `reason`, when the
    // folder does not exist or cannot be read; the list then keeps its current folder.
    bool SetPath(const QString &path, QString *reason = nullptr);

    // The folder an item stands for (absolute, as Path() writes it).
    static QString FolderOf(const QListWidgetItem *item);

signals:
    void Change();
    // The user opened a folder that cannot be listed; the list stayed where it was.
    void OpenFailed(const QString &path, const QString &reason);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Open(const QListWidgetItem *item);
    void Fill();

    QString m_path;
};

} // namespace tesselka
