#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace tesselka {

// The file list: the names of the files in one folder that match its filter, in name order.
// The filter is a text of wildcard patterns separated by ";" ("*.BMP;*.GIF"), matched without
// regard to letter case; hidden files are left out. Selecting a name, with the mouse or the
// keyboard, raises Click(); so does clicking the name that is already selected.
class FileListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString Path() const { return m_path; }
    QString Pattern() const { return m_pattern; }
    // The selected file's name, or empty when none is selected.
    QString FileName() const;

    // Each of these lists the folder anew. A folder that cannot be read lists nothing.
    void SetPath(const QString &path);
    void SetPattern(const QString &pattern);
    // Marks the file of this name, or nothing when the list does not hold it; raises nothing.
    void SelectQuietly(const QString &fileName);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void Fill();
    void OnSelectionChanged();
    void OnItemClicked();

    QString m_path;
    QString m_pattern = QStringLiteral("*");
    // Set when the press that leads to the next itemClicked already raised Click() by selecting.
    bool m_pressSelected = false;
};

} // namespace tesselka
