#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tesselka {

// The separator of the paths the chooser lists and writes: Qt's own, on every system ("C:/pics"
// on Windows), so that one rule serves all of them.
inline constexpr QChar kPathSeparator = u'/';

// The file list's filter as the window sets it: a wildcard pattern for each format the loader
// reads, separated by ";".
inline constexpr QStringView kPictureFilter = u"*.BMP;*.GIF;*.JPG;*.JPEG;*.PNG;*.WEBP";

// The full path of the file `fileName` in the folder `folder`: the two joined by one separator.
// A folder that already ends in the separator (a root: "/", "C:/") is followed by the name at once.
// Only kPathSeparator counts as a separator; nothing is checked on disk.
QString FullPathOf(const QString &folder, const QString &fileName);

// The wildcard patterns of a filter text such as kPictureFilter, blanks around them dropped.
QStringList PatternsOf(const QString &filter);

// Whether a mounted file system belongs in the drive list, from its root path and type: file
// systems that hold the user's files do; the kernel's views (/proc, /sys, /dev, /run), memory
// file systems, and read-only package images (snaps) do not.
bool ListsAsDrive(const QString &rootPath, const QByteArray &fileSystemType);

} // namespace tesselka
