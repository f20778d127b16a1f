#pragma once

#include "engine/context/run_host.h"
#include "engine/picture.h"
#include "engine/run/conversion.h"
#include "tests/support/html_lines.h"

#include "tests/support/quiet_host.h"
#include "tests/support/test_files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesselka::test {

inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kGreen = 0x00FF00;
inline constexpr std::uint32_t kBlue = 0xFF0000;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;

// A picture drawn as rows of letters, one letter a pixel: 'R', 'G', 'B', 'W', 'K' (black) are
// those colours; '.' is a transparent pixel (kTransparent); any other letter is a colour of its own
// (A, C, D, … stand for different colours).
Picture PictureFromRows(std::initializer_list<std::string_view> rows);
Picture PictureFromRows(const std::vector<std::string> &rows);

// A picture of one colour.
Picture SolidPicture(int width, int height, std::uint32_t color);

// `picture` with every pixel of the colour at its top left corner transparent (kTransparent) and
// every pixel of the colour at its bottom right corner, where that is another colour, black: the
// colour whose 24 bits kTransparent shares, so that anything that drops its top byte shows.
Picture WithTransparentCorner(const Picture &picture);

// A picture whose pixel (x, y) has the colour colorAt(x, y).
Picture PictureOf(int width, int height, const std::function<std::uint32_t(int, int)> &colorAt);

// A random picture drawn from `colors` colours, so that equal neighbours are common.
Picture RandomPicture(std::mt19937 &random, int width, int height, int colors);

// The span marks of a grid, row by row, as text: "3 -1 -1 / 0 0 0" for tests that compare planes.
std::string ColSpanText(const Conversion &conversion);
std::string RowSpanText(const Conversion &conversion);

// Hands out one picture for any path and shows nothing: for properties that run many pictures,
// where recording every call would cost more than the runs.
class PictureHost : public QuietHost
{
public:
    explicit PictureHost(Picture picture) : m_picture(std::move(picture)) { }
    void LoadPicture(const std::filesystem::path &, PictureSink &sink) override
    {
        SendPicture(m_picture, sink);
    }

private:
    Picture m_picture;
};

// Every combination of the six options that shape the merges (NoColspan, NoRowspan, NoBothspan,
// ColspanFirst, ColspanSkipTopLine, RowspanSkipLeftLine), each named for the list of tests.
struct MergeOptions
{
    std::string name;
    ConversionSettings settings;
};
std::vector<MergeOptions> MergeOptionCombinations();
inline void PrintTo(const MergeOptions &c, std::ostream *out)
{
    *out << c.name;
}

// The table pass on its own over the grid and the options of a finished run, into lines, on
// `threads` threads of a pixel each: a run streams its table into the page and keeps no lines.
HtmlLines TableOf(const Conversion &conversion, RunHost &host, int threads = 1);

// The lines that are not empty, in order.
std::vector<std::string> TableLines(const HtmlLines &lines);

} // namespace tesselka::test
