#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tesselka::test {

// An opaque RGB raster for comparing screenshots: row by row, each pixel a word in the engine's
// Color layout, 0x00BBGGRR.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    RgbImage() = default;
    RgbImage(int w, int h, std::uint32_t fill)
        : width(w), height(h),
          pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
    { }

    std::uint32_t &At(int x, int y) { return pixels[Index(x, y)]; }
    std::uint32_t At(int x, int y) const { return pixels[Index(x, y)]; }

private:
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(x);
    }
};

// Reads a PNG file of any colour type as 8-bit RGB. A pixel that is not fully opaque reads as
// 0xFF000000 | its colour, so that it never equals a colour of a picture. Throws
// std::runtime_error with libpng's message when the file cannot be read or decoded.
RgbImage ReadPng(const std::filesystem::path &path);

// Writes `image` as an 8-bit RGB PNG file. Throws std::runtime_error when that fails.
void WritePng(const std::filesystem::path &path, const RgbImage &image);

} // namespace tesselka::test
