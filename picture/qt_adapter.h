#pragma once

#include "engine/picture.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>

namespace tesselka {

// The one place where Qt values become engine values and back.

// Wraps an image of Format_RGBX8888 (or RGBA8888) as a Picture without copying: the Picture keeps
// a shared copy of the QImage alive.
Picture PictureFromImage(const QImage &image);

std::filesystem::path PathFromQString(const QString &path);
QString QStringFromPath(const std::filesystem::path &path);
std::string Utf8FromQString(const QString &text);
QString QStringFromUtf8(const std::string &text);

} // namespace tesselka
