#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tesselka {

// Decodes the picture file at `path` with Qt's readers (BMP, GIF, JPEG, PNG; chosen by content,
// not by name): the first frame of an animated GIF, the JPEG's EXIF orientation applied,
// transparent pixels composed over white. Returns the picture in QImage::Format_RGBX8888, whose
// 32-bit words read little-endian are the engine's 0x00BBGGRR colours.
// Throws ConversionError, each message one line naming the cause:
// - PictureMissing: no file, or a folder;
// - PictureUnreadable: it cannot be opened or read;
// - PictureUndecodable: empty, none of the four formats, or damaged, with the reason in brackets:
//   cut short (a BMP before its last row, a GIF before its first image is complete, a JPEG before
//   its end marker, a PNG before its IEND chunk), a PNG image chunk whose checksum is wrong, a
//   JPEG whose coded data libjpeg warns about, or what Qt's reader says;
// - PictureTooWide: over kMaxPictureWidth, checked from the header before decoding;
// - OutOfMemory: over 2 GB decoded, also checked from the header.
// Raises Qt's process-wide image allocation limit to those 2 GB, and while a JPEG decodes puts a
// message handler of its own in front of the process's one, passing every message on to it. Safe
// to call from several threads at once.
QImage LoadPictureImage(const QString &path);

// The decoded size above which LoadPictureImage refuses a picture.
inline constexpr int kPictureAllocationLimitMegabytes = 2048;

// Decodes a whole picture file held in memory, exactly as LoadPictureImage decodes the file at a
// path, with the same results and the same failures but for those about opening the file. A
// smaller `allocationLimitMegabytes` refuses smaller pictures (OutOfMemory) before they are
// decoded and sets Qt's process-wide allocation limit to it, until a call with another limit.
QImage DecodePictureImage(const QByteArray &bytes,
                          int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

} // namespace tesselka
