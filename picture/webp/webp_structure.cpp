#include "picture/webp/webp_structure.h"

#include "picture/file_bytes.h"

#include <string>

namespace tesselka {

// Why a WebP file's RIFF container cannot be decoded as it stands, or empty when its chunks fill
// it whole. The bitstreams inside are left to libwebp, which judges them without a word on the
// console.
std::string WebpStructureDamage(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    if (!file.Has(0, 12))
        return "the file ends before its last chunk";
    const std::int64_t riffSize = file.Little(4, 4);
    if (riffSize < 4 + 8 || riffSize > 0xFFFFFFF6) // "WEBP" and one chunk header at least
        return "its RIFF size is impossible";
    const std::int64_t end = 8 + riffSize; // bytes after the container do not count
    if (!file.Has(0, end))
        return "the file ends before its last chunk";
    bool imageData = false;
    for (std::int64_t at = 12; at < end;) {
        if (at + 8 > end || at + 8 + std::int64_t{file.Little(at + 4, 4)} > end)
            return "a chunk runs past the end of its RIFF container";
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t letter = file.At(at + i);
            if (letter < 0x20 || letter > 0x7E)
                return "a chunk has an impossible type";
        }
        const std::uint32_t type = file.Big(at, 4);
        constexpr std::uint32_t kVp8 = 0x56503820, kVp8l = 0x5650384C, kVp8x = 0x56503858,
                                kAnmf = 0x414E4D46;
        if (at == 12 && type != kVp8 && type != kVp8l && type != kVp8x)
            return "it does not start with a VP8, VP8L or VP8X chunk";
        imageData = imageData || type == kVp8 || type == kVp8l || type == kAnmf;
        const std::int64_t length = file.Little(at + 4, 4);
        at += 8 + length + (length & 1); // odd chunks are padded to an even length
    }
    return imageData ? std::string() : "it holds no image data";
}

std::optional<std::uint64_t> WebpBytesNeeded(std::span<const std::uint8_t> start)
{
    const FileBytes file(start);
    if (!file.Has(0, 8))
        return std::nullopt;
    return std::uint64_t{8} + file.Little(4, 4) + 1; // and the padding byte of an odd size
}

} // namespace tesselka
