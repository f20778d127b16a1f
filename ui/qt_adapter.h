#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tesselka {

// The one place where the window's Qt values become engine and picture values and back.

// A copy of `width` x `height` words in the Color layout (0x00BBGGRR, rows one after the other)
// as an opaque image, for the preview: the pixels the table is made from.
QImage ImageFromColorWords(const std::uint32_t *words, int width, int height);

std::filesystem::path PathFromQString(const QString &path);
QString QStringFromPath(const std::filesystem::path &path);
std::string Utf8FromQString(const QString &text);
QString QStringFromUtf8(const std::string &text);

} // namespace tesselka
