#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesselka::test {

// A picture as Qt's own readers decode it, composed over white exactly as the loader did while it
// decoded with Qt: the oracle that the decoders of picture/ are compared with, independent of
// their code.
struct OraclePicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> words; // Color words, row by row
    std::string error;                // Qt's reason when it could not read the picture
};

// `file` read by QImageReader, its format chosen by content (the first frame of an animation).
OraclePicture QtDecoded(const std::vector<std::uint8_t> &file);

// Whether Qt can read `format` ("webp") in this installation: its image formats plugins are
// optional.
bool QtReads(const char *format);

} // namespace tesselka::test
