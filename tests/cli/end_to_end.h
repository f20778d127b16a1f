#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tesselka::test {

// What the end-to-end tests of tesselka-cli share.

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string &text);

// The line that tesselka-cli prints for a picture converted into `output`.
std::string Summary(const std::string &image, const std::string &output, int cells,
                    std::size_t bytes);
// The line for a picture whose table is the fixture `table` (the fixture `output` when none).
std::string SummaryFor(const std::string &image, const std::string &output, int cells,
                       const char *table = nullptr);

// The fixture with the bits of the byte at `at` inverted.
std::string FlippedBytes(const char *fixture, std::size_t at);

// What a terminal shows on its last line after `output`: a carriage return moves back to the
// start of the line, and what follows overwrites what was there.
std::string ShownLine(const std::string &output);

} // namespace tesselka::test
