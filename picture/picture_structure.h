#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tesselka {

// The formats the program reads.
enum class PictureFormat { Bmp, Gif, Jpeg, Png, Webp };

// The format of the file `bytes` by its first bytes alone, whatever its name: "BM" for BMP,
// "GIF87a" or "GIF89a" for GIF, FF D8 for JPEG, the eight bytes of PNG's signature, "RIFF", four
// bytes and "WEBP" for WebP; none for anything else. Never throws.
std::optional<PictureFormat> PictureFormatOf(std::span<const std::uint8_t> bytes);

// Why the whole file `bytes` of a picture in `format` cannot be decoded as it stands, as a few
// words for a person ("the file ends before its last row"); empty when its structure is whole.
// What each format is checked for:
// - BMP: an uncompressed one ends before its last row; the run-length codes of an RLE8 or RLE4
//   one do not set every pixel exactly once (they end early, skip pixels with a delta or an early
//   end of line, or run past the end of a row);
// - GIF: it ends before its first image is complete, or that image's LZW codes give fewer pixels
//   than it has or hold an impossible code (the frames after it are not read);
// - JPEG: it ends before its end-of-image marker;
// - PNG: a chunk is cut, has an impossible length or type, or is an image chunk (type starting
//   with a capital) with a wrong CRC-32; the first chunk is no valid header; no IDAT before IEND;
// - WebP: the RIFF size is impossible or larger than the file, a chunk runs past the end of the
//   RIFF container or has an impossible type, the first chunk is none of VP8, VP8L and VP8X, or
//   no chunk holds image data (VP8, VP8L or an animation's ANMF).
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

// The bits of each channel of a BMP of 16 bits a pixel: 5-5-5 for an uncompressed one, what its
// masks say for a BITFIELDS one (alpha 0 when it has none); none for any other BMP.
struct ChannelBits
{
    int red;
    int green;
    int blue;
    int alpha;
};
std::optional<ChannelBits> SixteenBitChannels(std::span<const std::uint8_t> bytes);

} // namespace tesselka
