#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselka::test {

// Whole files of a few bytes in each format, for the structure checks' tests, and the changes they
// make to them: cut at the end, a byte changed, bytes appended.

using Bytes = std::vector<std::uint8_t>;

// clang-format off
// 2 x 2 pixels in 24 bits: two rows of 6 bytes, each padded to 8.
inline const Bytes kBmp = {
    'B', 'M', 70, 0, 0, 0,  0, 0, 0, 0,  54, 0, 0, 0,          // file header, pixels at 54
    40, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  1, 0,  24, 0,        // info header: 2 x 2, 24 bits
    0, 0, 0, 0,  16, 0, 0, 0,  0x13, 0x0B, 0, 0,  0x13, 0x0B, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    1, 2, 3, 4, 5, 6, 0, 0,                                      // bottom row
    7, 8, 9, 10, 11, 12, 0, 0,                                   // top row
};
// 1 x 1 pixel, a global colour table of two entries, one image, the trailer.
inline const Bytes kGif = {
    'G', 'I', 'F', '8', '9', 'a',  1, 0,  1, 0,  0x80, 0, 0,     // screen of 1 x 1, global table
    0, 0, 0,  255, 255, 255,                                     // the table
    0x21, 0xF9, 4, 0, 0, 0, 0, 0,                                // a graphic control extension
    0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                             // the image descriptor
    2,  2, 0x44, 0x01,  0,                                       // code size, one sub-block, end
    0x3B,                                                        // the trailer
};
// Start of image, an APP0 segment, a scan with coded data holding a coded FF and a restart
// marker, the end marker.
inline const Bytes kJpeg = {
    0xFF, 0xD8,
    0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
    0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0,
    0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78,
    0xFF, 0xD9,
};
// 1 x 1 pixel of RGB: IHDR, one IDAT, IEND, each with its CRC-32.
inline const Bytes kPng = {
    0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
    0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0,  0x90, 0x77, 0x53, 0xDE,
    0, 0, 0, 12, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01,
    0x01, 0x00,  0xC9, 0xFE, 0x92, 0xEF,
    0, 0, 0, 0, 'I', 'E', 'N', 'D',  0xAE, 0x42, 0x60, 0x82,
};
// A RIFF container of 18 bytes after its size: "WEBP" and one VP8L chunk of 5 bytes (a 1 x 1
// lossless header), padded to an even length.
inline const Bytes kWebp = {
    'R', 'I', 'F', 'F',  18, 0, 0, 0,  'W', 'E', 'B', 'P',
    'V', 'P', '8', 'L',  5, 0, 0, 0,  0x2F, 0, 0, 0, 0,  0,
};
// An animation's container: VP8X, ANIM, one ANMF of 16 bytes (its frame's chunks left out).
inline const Bytes kAnimatedWebp = {
    'R', 'I', 'F', 'F',  60, 0, 0, 0,  'W', 'E', 'B', 'P',
    'V', 'P', '8', 'X',  10, 0, 0, 0,  0x12, 0, 0, 0,  0, 0, 0,  0, 0, 0,
    'A', 'N', 'I', 'M',  6, 0, 0, 0,  0, 0, 0, 0,  0, 0,
    'A', 'N', 'M', 'F',  16, 0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 0,  100, 0, 0,  0,
};
// clang-format on

inline Bytes Cut(const Bytes &bytes, std::size_t dropped)
{
    return Bytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(dropped));
}

inline Bytes Changed(Bytes bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

inline Bytes Appended(Bytes bytes, const Bytes &more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

} // namespace tesselka::test
