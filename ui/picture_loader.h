#pragma once

#include <QImage>
#include <QString>

namespace tesselka {

// Decodes the picture file at `path` with Qt's readers (BMP, GIF, JPEG, PNG; chosen by content,
// not by name): the first frame of an animated GIF, the JPEG's EXIF orientation applied,
// transparent pixels composed over white. Returns the picture in QImage::Format_RGBX8888, whose
// 32-bit words read little-endian are the engine's 0x00BBGGRR colours.
// Throws ConversionError, each message one line naming the cause: PictureMissing (no file, or a
// folder), PictureUnreadable (it cannot be opened), PictureUndecodable (none of the four formats,
// or damaged: Qt's reason in brackets), PictureTooWide (over kMaxPictureWidth, checked from the
// header before decoding) or OutOfMemory (over 2 GB decoded, also checked from the header).
// Raises Qt's process-wide image allocation limit to those 2 GB.
QImage LoadPictureImage(const QString &path);

} // namespace tesselka
