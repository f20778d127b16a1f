#include "picture/png/png_structure.h"

#include "picture/file_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace tesselka {

namespace {

// PNG's CRC-32 (ISO 3309) over a chunk's type and data: zlib's, which Qt's PNG reader already
// brings into the process.
std::uint32_t Crc32(const std::uint8_t *data, std::int64_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) { // zlib counts in uInt, which may be narrower than a chunk
        const auto piece = static_cast<uInt>(std::min<std::int64_t>(size, UINT_MAX));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

// The bit depths that PNG allows for each colour type.
bool IsPngDepth(std::uint32_t colorType, std::uint32_t depth)
{
    switch (colorType) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGBA
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

} // namespace

// Why a PNG cannot be decoded as it stands, or empty when its chunks are whole up to IEND and the
// image chunks (those whose type starts with a capital) carry their right checksums. libpng finds
// the same faults, but prints its reason on stderr itself, past Qt and past our one line; a bad
// checksum in an ancillary chunk only makes it drop that chunk, so that one is left to it.
std::string PngStructureDamage(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    constexpr std::uint32_t kIhdr = 0x49484452, kIdat = 0x49444154, kIend = 0x49454E44;
    std::int64_t at = 8; // after the signature, which the format probe has seen
    bool imageData = false;
    for (bool first = true;; first = false) {
        if (!file.Has(at, 8))
            return "the file ends before its IEND chunk";
        const std::int64_t length = file.Big(at, 4);
        const std::uint32_t type = file.Big(at + 4, 4);
        if (length > 0x7FFFFFFF)
            return "a chunk has an impossible length";
        if (!file.Has(at + 8, length + 4))
            return "the file ends before its IEND chunk";
        for (int i = 4; i < 8; ++i) {
            const std::uint32_t letter = file.At(at + i) | 0x20; // small or capital
            if (letter < 'a' || letter > 'z')
                return "a chunk has an impossible type";
        }
        const bool critical = (type & 0x20000000u) == 0;
        if (critical && Crc32(file.Data(at + 4), length + 4) != file.Big(at + 8 + length, 4))
            return "a chunk's checksum is wrong";
        if (first && (type != kIhdr || length != 13))
            return "it does not start with its header chunk";
        if (first) {
            // libpng refuses the same values, on stderr; Qt then reads a size of 0 x 0.
            const std::uint32_t width = file.Big(at + 8, 4), height = file.Big(at + 12, 4);
            const std::uint32_t depth = file.At(at + 16), colorType = file.At(at + 17);
            if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF
                || !IsPngDepth(colorType, depth) || file.At(at + 18) != 0 || file.At(at + 19) != 0
                || file.At(at + 20) > 1)
                return "its header chunk holds impossible values";
        }
        imageData = imageData || type == kIdat;
        if (type == kIend)
            return imageData ? std::string() : "it holds no image data";
        at += 12 + length;
    }
}

std::uint32_t PngCrc32(std::span<const std::uint8_t> bytes)
{
    return Crc32(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

int PngBytesPerPixel(std::span<const std::uint8_t> bytes)
{
    return bytes.size() > 24 && bytes[24] == 16 ? 8 : 4;
}

} // namespace tesselka
