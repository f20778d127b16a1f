#pragma once

#include "engine/conversion.h"
#include "engine/picture.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tesselka::test {

inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kGreen = 0x00FF00;
inline constexpr std::uint32_t kBlue = 0xFF0000;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;

// A picture drawn as rows of letters, one letter a pixel: 'R', 'G', 'B', 'W', 'K' (black) are
// those colours; any other letter is a colour of its own (A, C, D, … stand for different colours).
Picture PictureFromRows(std::initializer_list<std::string_view> rows);
Picture PictureFromRows(const std::vector<std::string> &rows);

// A picture of one colour.
Picture SolidPicture(int width, int height, std::uint32_t color);

// A random picture drawn from `colors` colours, so that equal neighbours are common.
Picture RandomPicture(std::mt19937 &random, int width, int height, int colors);

// The span marks of a grid, row by row, as text: "3 -1 -1 / 0 0 0" for tests that compare planes.
std::string ColSpanText(const Conversion &run);
std::string RowSpanText(const Conversion &run);

// A fresh empty folder for one test, removed when it goes out of scope.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &Path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The whole content of a file, bytes as they are.
std::string ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, std::string_view bytes);

// The lines of a run's table that are not empty, in order.
std::vector<std::string> TableLines(const Conversion &run);

} // namespace tesselka::test
