#pragma once

#include <QImage>
#include <QString>

namespace tesselka {

// Decodes the picture file at `path` with Qt's readers (BMP, GIF, JPEG, PNG; chosen by content,
// not by name): the first frame of an animated GIF, the JPEG's EXIF orientation applied,
// transparent pixels composed over white. Returns the picture in QImage::Format_RGBX8888, whose
// 32-bit words read little-endian are the engine's 0x00BBGGRR colours.
// Throws ConversionError: PictureMissing, PictureUnreadable, PictureUndecodable, PictureTooWide
// (checked from the header, before decoding) or OutOfMemory; each message names the cause.
QImage LoadPictureImage(const QString &path);

} // namespace tesselka
