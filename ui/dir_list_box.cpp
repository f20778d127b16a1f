/*
 * Shows the way from the root to the current folder with its subfolders below, and moves to
 * another folder on a double-click or Return. Both go through Open to SetPath, which checks the
 * folder before it touches m_path; Fill then rebuilds the items from m_path. Each item carries its
 * full path and its depth, which the delegate turns into an indent.
 */
#include "ui/dir_list_box.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace tesselka {

namespace {

constexpr int kFolderRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 7;

// Moves each item right by its depth, so that the list draws the path as a staircase; the
// highlight moves with the text, as in the classic directory list.
class IndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        // Only the left edge moves, so the item gets narrower instead of running past the right
        // edge. At depth 3 the shift is 21 pixels.
        indented.rect.setLeft(option.rect.left() + Indent(index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += Indent(index);
        return size;
    }

private:
    static int Indent(const QModelIndex &index)
    {
        return kIndentPixels * index.data(kDepthRole).toInt();
    }
};

QString AbsoluteFolder(const QString &path)
{
    // cleanPath works on the text alone: /a/./b/../c becomes /a/c without following links. An
    // empty path means the working directory. SetPath compares folders as text, so it relies on
    // this form.
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setIconSize(QSize(14, 14));
    connect(this, &QListWidget::itemDoubleClicked, this, &DirListBox::Open);
}

QString DirListBox::FolderOf(const QListWidgetItem *item)
{
    return item ? item->data(kFolderRole).toString() : QString();
}

bool DirListBox::SetPath(const QString &path, QString *reason)
{
    const QString folder = AbsoluteFolder(path);
    const QFileInfo info(folder);
    QString problem;
    // Existence is tested first because isDir is also false for a missing folder, which would give
    // the wrong message.
    if (!info.exists())
        problem = tr("The folder does not exist.");
    else if (!info.isDir())
        problem = tr("This is not a folder.");
    else if (!info.isReadable() || !info.isExecutable())
        problem = tr("The folder cannot be read (permission denied).");
    if (!problem.isEmpty()) {
        if (reason)
            *reason = problem;
        return false;
    }
    const bool changed = folder != m_path;
    m_path = folder;
    // Refills even when the folder is the same, which picks up changes on disk, and does so before
    // Change, so that receivers find the new list in place.
    Fill();
    if (changed)
        emit Change();
    return true;
}

void DirListBox::Fill()
{
    clear();
    QStringList chain; // the root first, the current folder last
    QDir walk(m_path);
    chain.prepend(walk.absolutePath());
    // For /home/ann the chain becomes /, /home, /home/ann at depths 0, 1 and 2, and the subfolders
    // get depth 3. A failing cdUp also ends the walk.
    while (!walk.isRoot() && walk.cdUp())
        chain.prepend(walk.absolutePath());

    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name = depth == 0 ? QDir::toNativeSeparators(folder) : QDir(folder).dirName();
        auto *entry = new QListWidgetItem(openFolder, name, this);
        entry->setData(kFolderRole, folder);
        entry->setData(kDepthRole, depth);
        ++depth;
    }
    // Taken before the subfolders are added, while the last item is still the current folder.
    QListWidgetItem *current = item(count() - 1);

    const QFileInfoList subfolders = QDir(m_path).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo &subfolder : subfolders) {
        auto *entry = new QListWidgetItem(closedFolder, subfolder.fileName(), this);
        entry->setData(kFolderRole, AbsoluteFolder(subfolder.absoluteFilePath()));
        entry->setData(kDepthRole, depth);
    }
    setCurrentItem(current);
    scrollToItem(current);
}

void DirListBox::Open(const QListWidgetItem *item)
{
    if (!item)
        return;
    // Copied out first, because SetPath refills the list and clear() deletes the item.
    const QString folder = FolderOf(item);
    QString reason;
    if (!SetPath(folder, &reason)) {
        Fill(); // the folder may have gone: show what is there now
        emit OpenFailed(folder, reason);
    }
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open(currentItem());
        // Without the base class the key event stays accepted, so a surrounding dialog does not
        // also take Return for its default button.
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace tesselka
