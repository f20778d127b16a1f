#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tesselka {

// The formats the program reads, each in a folder of its own (bmp/, gif/, jpeg/, png/, webp/)
// with its structure check and its decoder. This file is their shared face: which format a file
// is, and the structure check and stated size of each, looked up in one table of formats.
enum class PictureFormat { Bmp, Gif, Jpeg, Png, Webp };

// The format's name as messages give it: "BMP", "GIF", "JPEG", "PNG", "WebP".
const char *FormatName(PictureFormat format);

// The format of the file `bytes` by its first bytes alone, whatever its name: "BM" for BMP,
// "GIF87a" or "GIF89a" for GIF, FF D8 for JPEG, the eight bytes of PNG's signature, "RIFF", four
// bytes and "WEBP" for WebP; none for anything else. Never throws.
std::optional<PictureFormat> PictureFormatOf(std::span<const std::uint8_t> bytes);

// Why the whole file `bytes` of a picture in `format` cannot be decoded as it stands, as a few
// words for a person ("the file ends before its last row"); empty when its structure is whole.
// What each format is checked for is in its folder's *_structure.h.
// Headers too short or too odd to judge are passed, for the decoder to refuse. Only the bytes are
// read; never throws.
std::string StructureDamage(PictureFormat format, std::span<const std::uint8_t> bytes);

struct StatedPictureSize
{
    int width;
    int height;
};

// The size that a BMP header or a GIF's logical screen states; none for the other formats and for
// a header too short or too odd to hold a size.
std::optional<StatedPictureSize> StatedSize(PictureFormat format,
                                            std::span<const std::uint8_t> bytes);

// How many bytes of a stream that starts with `start` its picture can hold, so that a stream
// need not be read further: the signature's bytes when `start` (12 bytes or more) is none of the
// formats, what the header states for an uncompressed BMP (its pixels' offset and rows) and a
// WebP (its RIFF container); none where the picture's end shows only in its data (GIF, JPEG,
// PNG, a run-length coded BMP) or `start` is too short to tell. Never throws.
std::optional<std::uint64_t> PictureBytesNeeded(std::span<const std::uint8_t> start);

} // namespace tesselka
