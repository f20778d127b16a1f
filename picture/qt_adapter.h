#pragma once

#include "engine/picture.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <string>

namespace tesselka {

// The one place where Qt values become engine values and back.

// Wraps an image of Format_RGB32 or Format_RGBX8888 (or their ARGB32 and RGBA8888, whose alpha
// is ignored) as a Picture without copying: the Picture keeps a shared copy of the QImage alive
// and names the image's pixel order. An image in any other format is converted to RGBX8888 first.
Picture PictureFromImage(const QImage &image);

std::filesystem::path PathFromQString(const QString &path);
QString QStringFromPath(const std::filesystem::path &path);
std::string Utf8FromQString(const QString &text);
QString QStringFromUtf8(const std::string &text);

} // namespace tesselka
