#include "picture/picture_structure.h"

#include "picture/bmp/bmp_structure.h"
#include "picture/gif/gif_structure.h"
#include "picture/jpeg/jpeg_structure.h"
#include "picture/png/png_structure.h"
#include "picture/webp/webp_structure.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tesselka {

// Decoders take a file that ends early as a picture whenever they can (Qt's readers, which the
// program used before its own, did: the BMP reader left the missing rows as whatever the
// allocation held, the GIF reader returned the frame as far as it got), and libjpeg ends the
// data with a marker of its own, fills the rest with grey and only warns. Each would become a
// table of colours that are not in the picture. So the file's own structure is walked first,
// which costs a pass over bytes already in memory and does not depend on the decoders' wording.

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view start, std::size_t at = 0)
{
    return bytes.size() >= at + start.size()
        && std::equal(start.begin(), start.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// What the shared face knows of each format: its name, its signature, its structure check and the
// size its header states before decoding (none where only the decoder finds it).
struct FormatStructure
{
    PictureFormat format;
    const char *name;
    bool (*isFormat)(std::span<const std::uint8_t> bytes);
    std::string (*damage)(std::span<const std::uint8_t> bytes);
    std::optional<StatedPictureSize> (*statedSize)(std::span<const std::uint8_t> bytes);
    std::optional<std::uint64_t> (*bytesNeeded)(std::span<const std::uint8_t> start);
};

// clang-format off
constexpr std::array<FormatStructure, 5> kStructures = {{
    {PictureFormat::Bmp,  "BMP",  [](auto b) { return StartsWith(b, "BM"); },
     BmpStructureDamage,  BmpStatedSize, BmpBytesNeeded},
    {PictureFormat::Gif,  "GIF",  [](auto b) { return StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a"); },
     GifStructureDamage,  GifStatedSize, nullptr},
    {PictureFormat::Jpeg, "JPEG", [](auto b) { return StartsWith(b, "\xFF\xD8"); },
     JpegStructureDamage, nullptr,       nullptr},
    {PictureFormat::Png,  "PNG",  [](auto b) { return StartsWith(b, "\x89PNG\r\n\x1A\n"); },
     PngStructureDamage,  nullptr,       nullptr},
    {PictureFormat::Webp, "WebP", [](auto b) { return StartsWith(b, "RIFF") && StartsWith(b, "WEBP", 8); },
     WebpStructureDamage, nullptr,       WebpBytesNeeded},
}};
// clang-format on
static_assert(std::ranges::all_of(kStructures,
                                  [](const FormatStructure &entry) {
                                      return &entry
                                          == &kStructures[static_cast<std::size_t>(entry.format)];
                                  }),
              "the table holds the formats in the order of PictureFormat");

const FormatStructure &StructureOf(PictureFormat format)
{
    return kStructures[static_cast<std::size_t>(format)];
}

} // namespace

const char *FormatName(PictureFormat format)
{
    return StructureOf(format).name;
}

std::optional<PictureFormat> PictureFormatOf(std::span<const std::uint8_t> bytes)
{
    for (const FormatStructure &entry : kStructures) {
        if (entry.isFormat(bytes))
            return entry.format;
    }
    return std::nullopt;
}

std::string StructureDamage(PictureFormat format, std::span<const std::uint8_t> bytes)
{
    return StructureOf(format).damage(bytes);
}

std::optional<StatedPictureSize> StatedSize(PictureFormat format,
                                            std::span<const std::uint8_t> bytes)
{
    const auto stated = StructureOf(format).statedSize;
    return stated != nullptr ? stated(bytes) : std::nullopt;
}

std::optional<std::uint64_t> PictureBytesNeeded(std::span<const std::uint8_t> start)
{
    constexpr std::size_t kSignatureBytes = 12; // the longest: "RIFF", its size, "WEBP"
    if (start.size() < kSignatureBytes)
        return std::nullopt;
    const std::optional<PictureFormat> format = PictureFormatOf(start);
    if (!format)
        return kSignatureBytes;
    const auto needed = StructureOf(*format).bytesNeeded;
    return needed != nullptr ? needed(start) : std::nullopt;
}

} // namespace tesselka
