#include "ui/file_list_box.h"

#include "ui/chooser_path.h"

#include <QDir>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace tesselka {

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    // Selection, not the current item: the view makes its first row current when it gains focus,
    // which must not count as choosing a file.
    connect(this, &QListWidget::itemSelectionChanged, this, &FileListBox::OnSelectionChanged);
    connect(this, &QListWidget::itemClicked, this, &FileListBox::OnItemClicked);
}

QString FileListBox::FileName() const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void FileListBox::SetPath(const QString &path)
{
    m_path = path;
    Fill();
}

void FileListBox::SetPattern(const QString &pattern)
{
    m_pattern = pattern;
    Fill();
}

void FileListBox::SelectQuietly(const QString &fileName)
{
    const QSignalBlocker blocker(this);
    const QList<QListWidgetItem *> found = findItems(fileName, Qt::MatchExactly);
    if (found.isEmpty()) {
        clearSelection();
        return;
    }
    setCurrentItem(found.first());
    scrollToItem(found.first());
}

void FileListBox::Fill()
{
    const QSignalBlocker blocker(this); // emptying the list is no choice of the user's
    clear();
    if (m_path.isEmpty())
        return;
    // Without QDir::CaseSensitive the name filters ignore letter case on every system.
    const QStringList names = QDir(m_path).entryList(
        PatternsOf(m_pattern), QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    addItems(names);
}

void FileListBox::mousePressEvent(QMouseEvent *event)
{
    m_pressSelected = false;
    QListWidget::mousePressEvent(event);
}

void FileListBox::OnSelectionChanged()
{
    if (selectedItems().isEmpty())
        return;
    m_pressSelected = true;
    emit Click();
}

void FileListBox::OnItemClicked()
{
    if (!m_pressSelected && !selectedItems().isEmpty())
        emit Click();
    m_pressSelected = false;
}

} // namespace tesselka
