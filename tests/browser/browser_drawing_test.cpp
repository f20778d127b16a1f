#include "engine/run/run_options.h"
#include "engine/settings/conversion_settings.h"
#include "engine/settings/number_text.h"

#include "browser.h"
#include "drawing.h"
#include "png_image.h"
#include "tests/support/gif_bytes.h"
#include "tests/support/png_bytes.h"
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
    Transparent, // files with transparent pixels: an icon with soft edges, a GIF with a
                 // transparent index, transparent all over, transparent columns, rows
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

// --transparent, with partly transparent pixels laid over a dark page's grey.
void Transparent(ConversionSettings &s)
{
    s.Transparent = true;
    s.Background = "1E1E1E";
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
    {"ExactCompact",                [](ConversionSettings &s) { s.Exact = s.Compact = true; }, Pictures::ExactSet, true},
    {"ExactCompactCellSize3x2",     [](ConversionSettings &s) { s.Exact = s.Compact = true; s.CellWidth = "3"; s.CellHeight = "2"; }, Pictures::ExactSet, true},
    {"ExactCompactTextOptions",     [](ConversionSettings &s) { s.Exact = s.Compact = s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::ExactSet, true},
    {"ExactCompactRandom",          [](ConversionSettings &s) { s.Exact = s.Compact = true; }, Pictures::Mixed, true},

    {"TransparentNoMerging",        [](ConversionSettings &s) { Transparent(s); s.NoColspan = s.NoRowspan = true; }, Pictures::Transparent, true},
    {"TransparentBothSkips",        [](ConversionSettings &s) { Transparent(s); BothSkips(s); }, Pictures::Transparent, true},
    {"TransparentExact",            [](ConversionSettings &s) { Transparent(s); s.Exact = true; }, Pictures::Transparent, true},
    {"TransparentExactCompact",     [](ConversionSettings &s) { Transparent(s); s.Exact = s.Compact = true; }, Pictures::Transparent, true},
    // Within a byte budget: every pixel the colour of the cell over it, at the picture's size.
    {"Budget",                      [](ConversionSettings &s) { s.MaxBytes = "9000"; }, Pictures::Mixed, true},
    {"BudgetCompact",               [](ConversionSettings &s) { s.MaxBytes = "7KB"; s.Compact = true; }, Pictures::Mixed, true},
    {"BudgetCellSize3x2",           [](ConversionSettings &s) { s.MaxBytes = "9000"; s.Compact = true; s.CellWidth = "3"; s.CellHeight = "2"; }, Pictures::Mixed, true},
    {"BudgetTextOptions",           [](ConversionSettings &s) { s.MaxBytes = "30000"; s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::Mixed, true},
    {"BudgetExactSet",              [](ConversionSettings &s) { s.MaxBytes = "80000"; s.Compact = true; }, Pictures::ExactSet, true},
    {"TransparentBudget",           [](ConversionSettings &s) { Transparent(s); s.MaxBytes = "20000"; }, Pictures::Transparent, true},
    {"TransparentBudgetCompact",    [](ConversionSettings &s) { Transparent(s); s.MaxBytes = "15000"; s.Compact = true; }, Pictures::Transparent, true},
    {"TransparentExactTextOptions", [](ConversionSettings &s) { s.Transparent = s.Exact = s.NoCellSize = s.AddQuotes = s.NetscapeFiller = true;
                                                                s.CapitalLetters = false; s.CellWidth = "2"; s.CellHeight = "3"; }, Pictures::Transparent, true},
    {"TransparentColorExact",       [](ConversionSettings &s) { s.TransparentColor = "#f0f0f0"; s.Exact = true; }, Pictures::Transparent, true},
    {"TransparentDefaults",         [](ConversionSettings &s) { Transparent(s); }, Pictures::Transparent, false},
    // The same pictures over white without --transparent, as they were converted before: what the
    // figures of the defaults above compare with.
    {"OverWhiteDefaults",           [](ConversionSettings &) {}, Pictures::Transparent, false},

    // --page: the program's own document, in standards mode, instead of the test's bare page. It
    // must come out exactly wherever the bare table does, the Netscape filler's tables included.
    {"PageNoMerging",               [](ConversionSettings &s) { s.Page = true; s.NoColspan = s.NoRowspan = true; }, Pictures::Mixed, true},
    {"PageNoMergingEveryTextOption", [](ConversionSettings &s) { s.Page = true; s.NoColspan = s.NoRowspan = true; s.CellWidth = "2"; s.CellHeight = "3";
                                                                s.NoCellSize = s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::Mixed, true},
    {"PageBothSkipsQuotesLettersFiller", [](ConversionSettings &s) { s.Page = true; BothSkips(s); s.AddQuotes = s.NetscapeFiller = true; s.CapitalLetters = false; }, Pictures::Mixed, true},
    {"PageBothSkipsCellSize3x2",    [](ConversionSettings &s) { s.Page = true; BothSkips(s); s.CellWidth = "3"; s.CellHeight = "2"; }, Pictures::Mixed, true},
    {"PageBothSkipsWideRun",        [](ConversionSettings &s) { s.Page = true; BothSkips(s); }, Pictures::WideRun, true},
    {"PageExact",                   [](ConversionSettings &s) { s.Page = true; s.Exact = true; }, Pictures::ExactSet, true},
    {"PageExactFiller",             [](ConversionSettings &s) { s.Page = true; s.Exact = s.NetscapeFiller = true; s.CellWidth = "3"; s.CellHeight = "2"; }, Pictures::ExactSet, true},
    {"PageTransparentExact",        [](ConversionSettings &s) { s.Page = true; Transparent(s); s.Exact = true; }, Pictures::Transparent, true},
    {"PageExactCompact",            [](ConversionSettings &s) { s.Page = true; s.Exact = s.Compact = true; s.NetscapeFiller = true; }, Pictures::ExactSet, true},
    {"PageBudget",                  [](ConversionSettings &s) { s.Page = true; s.MaxBytes = "9500"; }, Pictures::Mixed, true},
    {"PageBudgetCompactLetters",    [](ConversionSettings &s) { s.Page = true; s.MaxBytes = "7500"; s.Compact = true; s.CapitalLetters = false; }, Pictures::Mixed, true},
    {"PageDefaults",                [](ConversionSettings &s) { s.Page = true; }, Pictures::Mixed, false},
};
// clang-format on

struct Sample
{
    std::string name; // a short key, "rectangles"
    std::string what; // "rectangles 120 x 80"
    Picture picture;
    std::string table; // the table's text when it is written by hand, else empty
    // A picture file, converted through the loader instead of `picture`, and its file's name.
    std::vector<std::uint8_t> file = {};
    std::string fileName = {};
};

// A PNG of RGBA pixels from Color words, kTransparent fully transparent (over a green that must
// never show) and every other word opaque.
std::vector<std::uint8_t> RgbaPng(const Picture &p)
{
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.ColorAt(x, y);
            const std::uint32_t color = c == kTransparent ? test::kGreen : c;
            for (int channel = 0; channel < 3; ++channel)
                samples.push_back(static_cast<std::uint16_t>(color >> (8 * channel) & 0xFF));
            samples.push_back(c == kTransparent ? 0 : 255);
        }
    }
    return test::PngBytes({p.width, p.height, 8, 6, false, {}}, samples);
}

// A GIF of an icon-like disc whose ground is its transparent index (which holds green, never to be
// seen), with a screen two pixels wider than the image, which leaves a transparent strip.
std::vector<std::uint8_t> TransparentGif(int size)
{
    test::GifLayout gif{
        size + 2, size, {0, 255, 0, 0x20, 0x20, 0x20, 0x30, 0x80, 0xE0, 0xF0, 0xF0, 0xF0}, 0, {}};
    test::GifImage image{0, 0, size, size, false, {}, 0, {}};
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c) / (size / 2.0);
            image.indexes.push_back(d < 0.4 ? 3 : d < 0.8 ? 2 : d < 0.95 ? 1 : 0);
        }
    }
    gif.images.push_back(image);
    return test::GifBytes(gif);
}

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
    case Pictures::Transparent: {
        std::mt19937 random(2718);
        samples.push_back(
            {"icon", "soft-edged icon 40 x 40", {}, {}, test::SoftIconPng(40), "icon.png"});
        samples.push_back({"disc",
                           "GIF disc 30 x 30 with a transparent index, screen 32 wide",
                           {},
                           {},
                           TransparentGif(30),
                           "disc.gif"});
        samples.push_back({"clear",
                           "transparent all over 30 x 20",
                           {},
                           {},
                           RgbaPng(test::PictureOf(30, 20, [](int, int) { return kTransparent; })),
                           "clear.png"});
        const Picture noise = test::RandomPicture(random, 36, 24, 3);
        samples.push_back({"column",
                           "36 x 24 with transparent columns 0 and 17",
                           {},
                           {},
                           RgbaPng(test::PictureOf(36, 24,
                                                   [&](int x, int y) {
                                                       return x == 0 || x == 17
                                                           ? kTransparent
                                                           : noise.ColorAt(x, y);
                                                   })),
                           "column.png"});
        samples.push_back({"row",
                           "36 x 24 with transparent rows 9 and 23",
                           {},
                           {},
                           RgbaPng(test::PictureOf(36, 24,
                                                   [&](int x, int y) {
                                                       return y == 9 || y == 23
                                                           ? kTransparent
                                                           : noise.ColorAt(x, y);
                                                   })),
                           "row.png"});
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
        std::string table = sample.table;
        std::uint32_t background = 0;
        test::RgbImage expected;
        // The document of --page is the page itself: its colour, which the drawing is told apart
        // from, is the --background of a run with --transparent. For a picture file that is the
        // colour its transparent pixels show and its partly transparent ones are laid over.
        if (s.Page && sample.file.empty()) {
            s.Transparent = true;
            s.Background = test::ColorText(test::BackgroundFor(sample.picture));
        }
        if (!sample.file.empty()) {
            // A picture with transparent pixels, on a page of a colour it does not hold: every
            // transparent pixel must show the page and every other its own colour (composed
            // over --background where it is partly transparent).
            const auto picture = folder / sample.fileName;
            test::WriteFileBytes(picture, std::string(sample.file.begin(), sample.file.end()));
            table = test::ConvertFileToTable(picture, s, folder.Path());
            const Picture decoded = test::DecodedOverBackground(picture, s);
            background = s.Page ? ReadRunOptions(s).composition.background : test::BackgroundFor(decoded);
            expected = test::ExpectedOnPage(decoded, s, background);
        } else {
            if (table.empty())
                table = test::ConvertToTable(sample.picture, s, folder.Path());
            background = test::BackgroundFor(sample.picture);
            expected = test::ScaledPicture(sample.picture, cellWidth, cellHeight);
        }
        // A budget's table draws its own rectangles, not the picture's pixels.
        if (!s.MaxBytes.empty())
            expected = test::DrawnByTable(table, s.Compact, expected.width, expected.height, background);
        const auto page = folder / "page.html";
        test::WriteFileBytes(page, s.Page ? table : test::PageAround(table, background));
        const auto shot = folder / "shot.png";
        test::TakeScreenshot(*browser, page, std::max(2 * expected.width + kMargin, kMinWindowSize),
                             std::max(2 * expected.height + kMargin, kMinWindowSize), shot,
                             folder.Path());
        // A transparent edge leaves nothing to find the table by: its place is the page's top
        // left corner.
        const test::DrawingCheck check = sample.file.empty()
            ? test::CompareDrawing(test::ReadPng(shot), expected, background)
            : test::CompareDrawingAt(test::ReadPng(shot), expected, background, 0, 0);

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
