#include "engine/html/number_text.h"
#include "engine/run/conversion_settings.h"

#include "browser.h"
#include "drawing.h"
#include "png_image.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tesselka {
namespace {

using test::BrowserKind;

// The window is twice the table's size and this much more, so that a table drawn too large or in
// the wrong place still shows whole.
constexpr int kMargin = 24;
// Chromium 156's headless screenshot leaves the bottom 87 rows of the page unpainted in windows
// 88 to 143 pixels high (every height from 144 to 1100 came out whole), so no window is smaller.
constexpr int kMinWindowSize = 160;

// The pictures a case draws.
enum class Pictures {
    Mixed,       // a random picture of few colours and a picture of rectangles
    WideRun,     // 1500 x 4, with two rows of one colour across the whole width
    LongColspan, // a hand-written table whose one cell spans 1500 columns, past the limit
    ExactSet,    // blocks, a flat icon-like picture, one colour, a run of 1500, one column
};

struct DrawingCase
{
    const char *name;
    std::function<void(ConversionSettings &)> options;
    Pictures pictures;
    bool exact; // every pixel must come out right; otherwise the wrong pixels are only counted
};

void BothSkips(ConversionSettings &s)
{
    s.ColspanSkipTopLine = true;
    s.RowspanSkipLeftLine = true;
}

// What the browsers are held to, and what they are only measured on. Tables without merging, and
// merged tables with both skip options, must come out exactly with every option; with the default
// options (or one skip option alone) a merged table leaves columns and rows whose size no cell of
// span 1 fixes, and each browser shares spanning cells out by its own rules: those cases report
// how many pixels come out wrong and pass whatever the number.
// clang-format off
const DrawingCase kCases[] = {
    {"NoMerging",                   [](ConversionSettings &s) { s.NoColspan = s.NoRowspan = true; }, Pictures::Mixed, true},
    {"NoMergingEveryTextOption",    [](ConversionSettings &s) { s.NoColspan = s.NoRowspan = true; s.CellWidth = "2"; s.CellHeight = "3";
                                                                s.NoCellSize = s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::Mixed, true},
    {"BothSkipsColspanFirst",       [](ConversionSettings &s) { BothSkips(s); }, Pictures::Mixed, true},
    {"BothSkipsRowspanFirst",       [](ConversionSettings &s) { BothSkips(s); s.ColspanFirst = false; }, Pictures::Mixed, true},
    {"BothSkipsCellSize3x2",        [](ConversionSettings &s) { BothSkips(s); s.CellWidth = "3"; s.CellHeight = "2"; }, Pictures::Mixed, true},
    {"BothSkipsTableSize",          [](ConversionSettings &s) { BothSkips(s); s.NoCellSize = true; s.CellWidth = "2"; s.CellHeight = "3"; }, Pictures::Mixed, true},
    {"BothSkipsQuotesLettersFiller", [](ConversionSettings &s) { BothSkips(s); s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::Mixed, true},
    {"BothSkipsWideRun",            [](ConversionSettings &s) { BothSkips(s); }, Pictures::WideRun, true},

    {"Defaults",                    [](ConversionSettings &) {}, Pictures::Mixed, false},
    {"DefaultsRowspanFirst",        [](ConversionSettings &s) { s.ColspanFirst = false; }, Pictures::Mixed, false},
    {"SkipTopLineOnly",             [](ConversionSettings &s) { s.ColspanSkipTopLine = true; }, Pictures::Mixed, false},
    {"SkipLeftLineOnly",            [](ConversionSettings &s) { s.RowspanSkipLeftLine = true; }, Pictures::Mixed, false},
    {"DefaultsWideRun",             [](ConversionSettings &) {}, Pictures::WideRun, false},
    {"ColspanBeyondTheLimit",       [](ConversionSettings &) {}, Pictures::LongColspan, false},

    {"Exact",                       [](ConversionSettings &s) { s.Exact = true; }, Pictures::ExactSet, true},
    {"ExactCellSize3x2",            [](ConversionSettings &s) { s.Exact = true; s.CellWidth = "3"; s.CellHeight = "2"; }, Pictures::ExactSet, true},
    {"ExactTableSize",              [](ConversionSettings &s) { s.Exact = s.NoCellSize = true; s.CellWidth = "2"; s.CellHeight = "3"; }, Pictures::ExactSet, true},
    {"ExactQuotesLettersFiller",    [](ConversionSettings &s) { s.Exact = s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::ExactSet, true},
    {"ExactRandom",                 [](ConversionSettings &s) { s.Exact = true; }, Pictures::Mixed, true},
};
// clang-format on

struct Sample
{
    std::string name; // a short key, "rectangles"
    std::string what; // "rectangles 120 x 80"
    Picture picture;
    std::string table; // the table's text when it is written by hand, else empty
};

// 1500 x 2: single cells in row 0 and, in row 1, one cell of COLSPAN 1500 as a writer without the
// span limit would make it.
std::string LongColspanTable(const Picture &p)
{
    std::string table = "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>\r\n<TR>";
    for (int x = 0; x < p.width; ++x)
        table += "<TD WIDTH=1 HEIGHT=1 BGCOLOR=" + test::ColorText(p.ColorAt(x, 0)) + "></TD>";
    table += "</TR>\r\n<TR><TD WIDTH=" + std::to_string(p.width)
        + " HEIGHT=1 BGCOLOR=" + test::ColorText(p.ColorAt(0, 1))
        + " COLSPAN=" + std::to_string(p.width) + "></TD></TR>\r\n</TABLE>\r\n";
    return table;
}

std::vector<Sample> SamplesFor(Pictures pictures)
{
    std::vector<Sample> samples;
    switch (pictures) {
    case Pictures::Mixed: {
        std::mt19937 random(31337);
        samples.push_back(
            {"random", "random 37 x 23 of 3 colours", test::RandomPicture(random, 37, 23, 3), {}});
        samples.push_back(
            {"rectangles", "rectangles 120 x 80", test::RectanglesPicture(120, 80, 7), {}});
        break;
    }
    case Pictures::ExactSet: {
        samples.push_back(
            {"rectangles", "rectangles 120 x 80", test::RectanglesPicture(120, 80, 7), {}});
        samples.push_back({"icon", "icon-like 48 x 48", test::IconPicture(48), {}});
        samples.push_back(
            {"solid", "one colour 40 x 30", test::SolidPicture(40, 30, 0x3070B0), {}});
        std::vector<std::uint32_t> wide(1500 * 4, test::kBlue);
        for (std::size_t x = 0; x < 1500; ++x)
            wide[3 * 1500 + x] = x < 700 ? test::kGreen : test::kRed;
        samples.push_back(
            {"wide", "1500 x 4 with runs of 1500", Picture::FromWords(1500, 4, wide), {}});
        std::mt19937 random(11);
        samples.push_back(
            {"column", "one column 1 x 60", test::RandomPicture(random, 1, 60, 2), {}});
        break;
    }
    case Pictures::WideRun:
    case Pictures::LongColspan: {
        const int height = pictures == Pictures::WideRun ? 4 : 2;
        std::vector<std::uint32_t> words(static_cast<std::size_t>(1500 * height), test::kBlue);
        for (std::size_t x = 0; x < 1500; ++x) {
            words[x] = 0x202020u * static_cast<std::uint32_t>(1 + x % 3); // row 0: never a run
            if (height == 4)
                words[3 * 1500 + x] = x < 700 ? test::kGreen : test::kRed;
        }
        Sample sample{"wide",
                      "1500 x " + std::to_string(height) + " with a run of 1500",
                      Picture::FromWords(1500, height, words),
                      {}};
        if (pictures == Pictures::LongColspan)
            sample.table = LongColspanTable(sample.picture);
        samples.push_back(sample);
        break;
    }
    }
    return samples;
}

// Found once per test program: finding asks the browser for its version.
const std::optional<test::Browser> &BrowserOf(BrowserKind kind)
{
    static std::map<BrowserKind, std::optional<test::Browser>> found;
    if (!found.contains(kind))
        found[kind] = test::FindBrowser(kind);
    return found[kind];
}

// Keeps the page and the screenshot of a drawing that came out wrong, beside the test program's
// working folder, and says where.
std::string KeepForInspection(const std::filesystem::path &page, const std::filesystem::path &shot,
                              const std::string &name)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::current_path() / "browser-failures";
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::copy_file(page, folder / (name + ".html"), fs::copy_options::overwrite_existing, ec);
    fs::copy_file(shot, folder / (name + ".png"), fs::copy_options::overwrite_existing, ec);
    return ec ? "(could not keep the page and the screenshot: " + ec.message() + ")"
              : "(page and screenshot kept as " + (folder / name).string() + ".html/.png)";
}

// Names for the test list, instead of the bytes of the parameters.
void PrintTo(const DrawingCase &c, std::ostream *out)
{
    *out << c.name;
}

using BrowserCase = std::tuple<BrowserKind, DrawingCase>;

class BrowserDrawing : public testing::TestWithParam<BrowserCase>
{ };

TEST_P(BrowserDrawing, DrawsThePictureOfTheTable)
{
    const auto &[kind, c] = GetParam();
    const std::optional<test::Browser> &browser = BrowserOf(kind);
    if (!browser) {
        GTEST_SKIP() << test::BrowserName(kind) << " is not installed ("
                     << test::BrowserPackages(kind) << "); scripts/set-up installs it";
    }
    RecordProperty("browser", browser->version);
    ConversionSettings s;
    c.options(s);
    const int cellWidth = static_cast<int>(TextValue(s.CellWidth));
    const int cellHeight = static_cast<int>(TextValue(s.CellHeight));

    for (const Sample &sample : SamplesFor(c.pictures)) {
        SCOPED_TRACE(sample.what);
        test::TempFolder folder;
        const std::string table = sample.table.empty()
            ? test::ConvertToTable(sample.picture, s, folder.Path())
            : sample.table;
        const std::uint32_t background = test::BackgroundFor(sample.picture);
        const auto page = folder / "page.html";
        test::WriteFileBytes(page, test::PageAround(table, background));
        const test::RgbImage expected = test::ScaledPicture(sample.picture, cellWidth, cellHeight);
        const auto shot = folder / "shot.png";
        test::TakeScreenshot(*browser, page, std::max(2 * expected.width + kMargin, kMinWindowSize),
                             std::max(2 * expected.height + kMargin, kMinWindowSize), shot,
                             folder.Path());
        const test::DrawingCheck check
            = test::CompareDrawing(test::ReadPng(shot), expected, background);

        std::ostringstream figures;
        figures << browser->version << " | " << c.name << " | " << sample.what << " | "
                << check.wrongInside << " of " << check.tablePixels << " pixels wrong, "
                << check.strayOutside << " beside the picture | drawn " << check.right - check.left
                << " x " << check.bottom - check.top << " at " << check.left << "," << check.top
                << " for " << expected.width << " x " << expected.height << " | " << table.size()
                << " bytes";
        std::cout << "[ figures  ] " << figures.str() << std::endl;
        RecordProperty(sample.name + "_wrong_pixels", std::to_string(check.wrongInside));
        RecordProperty(sample.name + "_stray_pixels", std::to_string(check.strayOutside));
        if (c.exact && check.WrongPixels() != 0) {
            ADD_FAILURE() << check.wrongInside << " of " << check.tablePixels
                          << " pixels drawn wrong and " << check.strayOutside
                          << " beside the picture, the first " << check.firstWrong << " "
                          << KeepForInspection(page, shot,
                                               browser->name + "-" + c.name + "-" + sample.name);
        }
    }
}

std::vector<BrowserCase> AllBrowserCases()
{
    std::vector<BrowserCase> cases;
    for (const BrowserKind kind : test::kBrowserKinds) {
        for (const DrawingCase &c : kCases)
            cases.emplace_back(kind, c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserDrawing, testing::ValuesIn(AllBrowserCases()),
                         [](const auto &row) {
                             return std::string(test::BrowserName(std::get<0>(row.param))) + "_"
                                 + std::get<1>(row.param).name;
                         });

} // namespace
} // namespace tesselka
