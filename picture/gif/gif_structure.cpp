#include "picture/gif/gif_structure.h"

#include "picture/file_bytes.h"

#include <string>
#include <vector>

namespace tesselka {

namespace {

// How many pixels the LZW codes of a GIF image yield, from the code size byte at `at` through
// its sub-blocks, up to `needed`; -1 when a code is impossible (past the table or a code size
// GIF does not have). Qt's reader gives the pixels that no code reaches the colour of a fresh
// allocation, so the count must reach the image's size.
std::int64_t LzwPixels(const FileBytes &file, std::int64_t at, std::int64_t needed)
{
    const int minimum = static_cast<int>(file.At(at));
    if (minimum < 1 || minimum > 11)
        return -1;
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<std::int64_t> lengths(4096, 1); // each table entry's string length
    int next = clear + 2, width = minimum + 1, previous = -1;
    std::int64_t pixels = 0;

    std::int64_t block = at + 1, blockLeft = 0; // the current sub-block and its bytes left
    std::uint32_t bits = 0;
    int bitCount = 0;
    while (pixels < needed) {
        while (bitCount < width) {
            if (blockLeft == 0) {
                if (!file.Has(block, 1) || file.At(block) == 0)
                    return pixels; // the data ends
                blockLeft = file.At(block);
                ++block;
            }
            if (!file.Has(block, 1))
                return pixels;
            bits |= file.At(block) << bitCount;
            bitCount += 8;
            ++block;
            --blockLeft;
        }
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;
        if (code == clear) {
            next = clear + 2;
            width = minimum + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            return pixels;
        if (previous < 0) {
            if (code > clear)
                return -1;
            pixels += 1;
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096))
            return -1;
        const std::int64_t first = code < clear ? 1 : lengths[static_cast<std::size_t>(code)];
        pixels += code == next ? lengths[static_cast<std::size_t>(previous)] + 1 : first;
        if (next < 4096) {
            lengths[static_cast<std::size_t>(next)]
                = lengths[static_cast<std::size_t>(previous)] + 1;
            ++next;
            if (next == 1 << width && width < 12)
                ++width;
        }
        previous = code;
    }
    return pixels;
}

// Sub-blocks of a GIF, from `at` to the empty one that ends them; returns the offset after it,
// or -1 when the file ends first.
std::int64_t SkipGifSubBlocks(const FileBytes &file, std::int64_t at)
{
    while (file.Has(at, 1)) {
        const std::int64_t size = file.At(at);
        if (size == 0)
            return at + 1;
        at += 1 + size;
    }
    return -1;
}

} // namespace

// Why a GIF's first image, the one the run converts, cannot be decoded as it stands: the file
// ends before it is complete, or its codes give fewer pixels than it has; empty when it is whole.
// The frames after it may be cut, as nothing reads them. A block that is no GIF block stops the
// walk and is left to the decoder to judge.
std::string GifStructureDamage(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    const std::string cut = "the file ends before its first image is complete";
    constexpr std::int64_t kScreenEnd = 13; // "GIF89a" and the logical screen descriptor
    if (!file.Has(0, kScreenEnd))
        return cut;
    const std::uint32_t screenFlags = file.At(10);
    std::int64_t at = kScreenEnd;
    if (screenFlags & 0x80) // the global colour table
        at += 3 * (std::int64_t{2} << (screenFlags & 7));
    for (;;) {
        if (!file.Has(at, 1))
            return cut;
        const std::uint32_t introducer = file.At(at);
        if (introducer == 0x21) { // an extension: its label, then sub-blocks
            at = file.Has(at + 1, 1) ? SkipGifSubBlocks(file, at + 2) : -1;
            if (at < 0)
                return cut;
        } else if (introducer == 0x2C) { // the image: descriptor, colour table, code size, data
            if (!file.Has(at, 10))
                return cut;
            const std::int64_t pixels
                = std::int64_t{file.Little(at + 5, 2)} * file.Little(at + 7, 2);
            const std::uint32_t imageFlags = file.At(at + 9);
            at += 10;
            if (imageFlags & 0x80)
                at += 3 * (std::int64_t{2} << (imageFlags & 7));
            if (!file.Has(at, 1) || SkipGifSubBlocks(file, at + 1) < 0)
                return cut;
            const std::int64_t decoded = LzwPixels(file, at, pixels);
            if (decoded < 0)
                return "its image data holds an impossible code";
            return decoded < pixels ? "its image data ends before its last pixel" : "";
        } else {
            return {}; // the trailer, or no GIF block at all: the decoder says what it makes of it
        }
    }
}

std::optional<StatedPictureSize> GifStatedSize(std::span<const std::uint8_t> bytes)
{
    const FileBytes file(bytes);
    if (!file.Has(0, 10))
        return std::nullopt;
    return StatedPictureSize{static_cast<int>(file.Little(6, 2)),
                             static_cast<int>(file.Little(8, 2))};
}

} // namespace tesselka
