#pragma once

#include <QByteArray>
#include <QImage>

namespace tesselka {

// The decoded size above which a picture is refused. Qt refuses to allocate an image above 128 MB
// by default, about 33 megapixels in 32 bits; 2 GB lets every picture up to 500 megapixels
// through (the engine needs 12 bytes per pixel on top, so a few hundred megapixels are the
// practical ceiling anyway) and still turns a header that claims an absurd size into a clear
// message instead of a swapping machine.
inline constexpr int kPictureAllocationLimitMegabytes = 2048;

// Decodes a whole picture file held in memory with Qt's readers (BMP, GIF, JPEG, PNG; chosen by
// content, not by name): the first frame of an animated GIF, the JPEG's EXIF orientation applied,
// transparent pixels composed over white. Returns the picture in QImage::Format_RGB32 when Qt's
// reader decoded it so (most JPEG, BMP and PNG pictures without alpha: handed on without a copy),
// otherwise in QImage::Format_RGBX8888, whose 32-bit words read little-endian are the engine's
// 0x00BBGGRR colours; PictureFromImage reads both.
// Throws ConversionError, each message one line naming the cause:
// - PictureUndecodable: empty, none of the four formats, or damaged, with the reason in brackets:
//   what StructureDamage finds (picture_structure.h), a JPEG whose coded data libjpeg warns
//   about, or what Qt's reader says;
// - PictureTooWide: over kMaxPictureWidth after the EXIF rotation, checked from the header before
//   decoding where the header states a size;
// - PictureTooLarge: over `allocationLimitMegabytes` decoded, also checked from the header;
// - OutOfMemory: more than the memory left (AvailableMemoryBytes), also checked from the header,
//   or Qt could not allocate it after all.
// Sets Qt's process-wide image allocation limit to `allocationLimitMegabytes` (until a call with
// another limit), and while a JPEG decodes puts a message handler of its own in front of the
// process's one, passing every message on to it. Safe to call from several threads at once.
QImage DecodePictureImage(const QByteArray &bytes,
                          int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

} // namespace tesselka
