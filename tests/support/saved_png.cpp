/*
 * Turns a colour function into an 8-bit RGB PNG on disk: the pixels become a flat list of samples,
 * PngBytes wraps them into a file image and WriteFileBytes stores it.
 */
#include "tests/support/saved_png.h"

#include "tests/support/png_bytes.h"
#include "tests/support/test_files.h"

#include <string>
#include <vector>

namespace tesselka::test {

void SavePng(const std::filesystem::path &path, int width, int height,
             const std::function<std::uint32_t(int, int)> &color)
{
    std::vector<std::uint16_t> samples;
    samples.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = color(x, y);
            // Red, green, blue order: 0x102030 gives the samples 0x10, 0x20 and 0x30, and bits
            // above the low 24 are dropped.
            samples.push_back(static_cast<std::uint16_t>(c >> 16 & 255));
            samples.push_back(static_cast<std::uint16_t>(c >> 8 & 255));
            samples.push_back(static_cast<std::uint16_t>(c & 255));
        }
    }
    const std::vector<std::uint8_t> png = PngBytes({width, height, 8, 2, false, {}}, samples);
    WriteFileBytes(path, std::string(png.begin(), png.end()));
}

} // namespace tesselka::test
