#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace tesselka::test {

// The BMP and JPEG decoders against Qt's image readers, which the program used before it had its
// own: what the program made of the image Qt's reader gave, and the comparison with our decoder.

using Bytes = std::vector<std::uint8_t>;

// The bytes of the file at `path`.
Bytes ReadBytes(const std::filesystem::path &path);

// `value` as `size` bytes, little-endian, at the end of `bytes`.
void Append(Bytes &bytes, std::uint32_t value, int size);

// A pixel's pattern: changes along both axes, every byte value comes up.
std::uint32_t Pattern(int x, int y, int salt);

// The Color words of the picture Qt's reader gives for `bytes`, as the program made them from
// it: the EXIF orientation applied; the channels of a 16-bit BMP (`sixteenBits`: red, green, blue,
// alpha) widened from the top bits of Qt's 8-bit values; an image without alpha read in Qt's RGB32
// or converted to RGBX8888, one with alpha premultiplied and composed over white. None when Qt
// cannot read it.
std::optional<std::vector<std::uint32_t>> QtWords(const Bytes &bytes, int &width, int &height,
                                                  std::optional<std::array<int, 4>> sixteenBits);

// Expects DecodedPictureOf(file) to be the picture QtWords gives, pixel for pixel.
void ExpectSamePixels(const Bytes &file, std::optional<std::array<int, 4>> sixteenBits);

} // namespace tesselka::test
