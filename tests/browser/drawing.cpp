/*
 * Turns pictures into table files through the engine's full run, and counts the pixels in which a
 * screenshot differs from the drawing expected. A caller makes or loads a picture, converts it,
 * wraps the table's bytes in a page whose colour the picture does not use, and hands the
 * screenshot to the comparison with an expected image. That image comes either from the picture
 * itself or from the table's own cells. Colours are words with red in the lowest byte throughout.
 * The functions share no state; what links them is the page colour, which must be the same for the
 * page and for the comparison.
 */
#include "drawing.h"

#include "engine/context/run_host.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/run/run_options.h"
#include "engine/settings/number_text.h"

#include "picture/picture_loader.h"
#include "tests/engine/html/html_readback.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/png_bytes.h"
#include "tests/support/test_pictures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string_view>

namespace tesselka::test {

std::string ConvertToTable(const Picture &picture, ConversionSettings settings,
                           const std::filesystem::path &folder, const std::string &name)
{
    // The host serves the picture from memory, so the run needs no picture file. The settings are
    // a copy, so the path set below does not reach the caller's settings.
    PictureHost host(picture);
    Conversion conversion(host);
    settings.ImagePath = TextFromPath(folder / "picture.bmp"); // never read: the host has it
    conversion.RunConversion(settings, folder / name);
    // Binary mode keeps the CR LF line ends as written. The size of the returned string is then
    // the size of the file, and DrawnByTable can find the end tag followed by CR LF.
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Loads the picture file for any path, as the programs load it.
class FileHost final : public QuietHost
{
public:
    explicit FileHost(std::filesystem::path picture) : m_picture(std::move(picture)) { }
    // The path asked for is ignored: whatever the settings name, the sink gets the file given to
    // the constructor.
    void LoadPicture(const std::filesystem::path &, PictureSink &sink) override
    {
        // The qualified name is needed: a plain LoadPicture would find this member first and call
        // itself without end.
        tesselka::LoadPicture(m_picture, sink);
    }

private:
    std::filesystem::path m_picture;
};

} // namespace

std::string ConvertFileToTable(const std::filesystem::path &picture, ConversionSettings settings,
                               const std::filesystem::path &folder, const std::string &name)
{
    FileHost host(picture);
    Conversion conversion(host);
    settings.ImagePath = TextFromPath(picture);
    conversion.RunConversion(settings, folder / name);
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Picture DecodedOverBackground(const std::filesystem::path &picture,
                              const ConversionSettings &settings)
{
    return LoadDecodedPicture(picture, kPictureAllocationLimitMegabytes,
                              {ReadRunOptions(settings).composition.background, true})
        .TakePicture();
}

RgbImage ExpectedOnPage(const Picture &loaded, const ConversionSettings &settings,
                        std::uint32_t page)
{
    const RunOptions options = ReadRunOptions(settings);
    // The cell sizes are cut to whole pixels, and both must be at least 1, as the loop below
    // divides by them.
    const auto cellWidth = static_cast<int>(TextValue(settings.CellWidth));
    const auto cellHeight = static_cast<int>(TextValue(settings.CellHeight));
    RgbImage image(loaded.width * cellWidth, loaded.height * cellHeight, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t color = loaded.ColorAt(x / cellWidth, y / cellHeight);
            // The background is filled in before the test for the transparent colour. A fully
            // transparent pixel over a white background therefore still ends up as the page colour
            // when white is the transparent colour; in the other order it would stay white.
            if (color == kTransparent && !settings.Transparent)
                color = options.composition.background;
            if (color == options.transparentColor)
                color = kTransparent;
            image.At(x, y) = color == kTransparent ? page : color;
        }
    }
    return image;
}

RgbImage DrawnByTable(const std::string &table, bool compact, int width, int height,
                      std::uint32_t page)
{
    // A whole document (--page): its table alone, from its start line to its end line, in
    // either letter case.
    std::string_view text = table;
    if (!text.starts_with("<TABLE") && !text.starts_with("<table")) {
        const bool small = text.find("<table") != std::string_view::npos;
        const std::size_t start = text.find(small ? "<table" : "<TABLE");
        // The search runs from the end of the text, so the last end tag closes the part taken.
        const std::size_t end = text.rfind(small ? "</table>\r\n" : "</TABLE>\r\n");
        // The 10 is the length of the end tag, 8 characters, plus CR LF. If either tag is missing,
        // the text goes to the parser whole.
        if (start != std::string_view::npos && end != std::string_view::npos && end > start)
            text = text.substr(start, end + 10 - start);
    }
    const RebuiltPicture drawn = RebuildPicture(ParseTableText(text, compact));
    RgbImage image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Scales the page position down to a slot of the grid, rounding down: with 90 slots
            // over 360 pixels, x = 7 gives 7 * 90 / 360 = 1. The product is taken in long long so
            // that large tables do not overflow an int.
            const std::uint32_t color
                = drawn.At(static_cast<int>(static_cast<long long>(x) * drawn.width / width),
                           static_cast<int>(static_cast<long long>(y) * drawn.height / height));
            image.At(x, y) = color == kTransparent ? page : color;
        }
    }
    return image;
}

std::vector<std::uint8_t> SoftIconPng(int size)
{
    std::vector<std::uint16_t> samples;
    // The centre lies between pixels when the size is even. Size 40 gives c = 19.5 and radius =
    // 19, which leaves a pixel free around the disc.
    const double c = (size - 1) / 2.0, radius = size / 2.0 - 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            std::uint32_t color = 0x00C000; // the ground's colour, under an alpha of 0
            // Later tests overwrite earlier ones, from the outside in. The outline's colour
            // reaches to radius + 1, while alpha is already 0 from radius + 0.75, so no pixel with
            // some alpha carries the ground's colour. For size 40 these are 20 and 19.75.
            if (d < radius + 1)
                color = 0x40D0F0; // a yellow outline, out to where the rim has faded
            if (d < radius - 2)
                color = 0xE08030; // ring
            if (d < radius * 0.55)
                color = 0xF0F0F0; // inside
            if (std::abs(y - c) < size / 10.0 && std::abs(x - c) < radius * 0.7)
                color = 0x40A030; // bar
            // Full inside the rim, fading to nothing over the last 1.5 pixels.
            const double coverage = std::clamp((radius - d) / 1.5 + 0.5, 0.0, 1.0);
            // Samples go out red, green, blue, then alpha, which is the order PNG fixes for RGBA;
            // red comes first because it is the lowest byte.
            for (int channel = 0; channel < 3; ++channel)
                samples.push_back(static_cast<std::uint16_t>(color >> (8 * channel) & 0xFF));
            samples.push_back(static_cast<std::uint16_t>(std::lround(coverage * 255)));
        }
    }
    // 8 is the bit depth and 6 the PNG colour type for RGB with alpha.
    return PngBytes({size, size, 8, 6, false, {}}, samples);
}

std::uint32_t BackgroundFor(const Picture &picture)
{
    std::set<std::uint32_t> used;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            used.insert(picture.ColorAt(x, y));
    }
    // Magenta first: pictures rarely hold it, and it stands out when a person looks at a shot.
    for (std::uint32_t candidate = 0xFF00FF;; candidate = (candidate * 2654435761u) & 0xFFFFFF) {
        // The next candidate is a product that wraps and is cut to 24 bits. Start and multiplier
        // are both odd, so the candidates stay odd and never fall to 0. The search ends only at a
        // colour the picture lacks.
        if (!used.contains(candidate))
            return candidate;
    }
}

std::string PageAround(std::string_view table, std::uint32_t background)
{
    // The background must be a plain 24-bit colour: for a larger value ColorText adds a remark,
    // which would land in the style.
    return "<html><body style=\"margin:0;background:" + ColorText(background) + "\">\r\n"
        + std::string(table) + "</body></html>\r\n";
}

RgbImage ScaledPicture(const Picture &picture, int cellWidth, int cellHeight)
{
    // Unlike ExpectedOnPage, this copies the colour words unchanged, transparent ones included.
    RgbImage image(picture.width * cellWidth, picture.height * cellHeight, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            image.At(x, y) = picture.ColorAt(x / cellWidth, y / cellHeight);
    }
    return image;
}

Picture RectanglesPicture(int width, int height, unsigned seed)
{
    static constexpr std::uint32_t kColors[] = {0x2050C0, 0x30A040, 0xD08020, 0x7030A0, 0x202020};
    // The seed makes the picture repeatable, but the standard leaves the distributions' algorithm
    // to the library, so another standard library may draw other rectangles from the same seed.
    std::mt19937 random(seed);
    std::vector<std::uint32_t> words(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xF0F0E8);
    // One rectangle per 600 pixels, but at least 4: 120 x 80 gives 9600 / 600 = 16.
    const int count = std::max(4, width * height / 600);
    for (int i = 0; i < count; ++i) {
        std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1);
        std::uniform_int_distribution<int> w(1, std::max(1, width / 3)),
            h(1, std::max(1, height / 3));
        // The order of the draws, x, y, w, h, is part of what a seed means; changing it changes
        // the pictures.
        const int left = x(random), top = y(random);
        // Clipped at the picture's edge. As left is at most width - 1 and w at least 1, a
        // rectangle covers at least one pixel; later ones paint over earlier ones.
        const int right = std::min(width, left + w(random)),
                  bottom = std::min(height, top + h(random));
        const std::uint32_t color = kColors[static_cast<std::size_t>(i) % std::size(kColors)];
        for (int yy = top; yy < bottom; ++yy) {
            for (int xx = left; xx < right; ++xx)
                words[static_cast<std::size_t>(yy) * static_cast<std::size_t>(width)
                      + static_cast<std::size_t>(xx)]
                    = color;
        }
    }
    return Picture::FromWords(width, height, std::move(words));
}

Picture IconPicture(int size)
{
    std::vector<std::uint32_t> words;
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The distance is a share of half the size, so the rings grow with the icon. A corner
            // lies beyond 1 for larger icons and stays white: about 1.37 for size 32.
            const double d = std::hypot(x - c, y - c) / (size / 2.0);
            std::uint32_t color = 0xFFFFFF;
            if (d < 0.95)
                color = 0x202020; // outline
            if (d < 0.85)
                color = 0x3080E0; // ring
            if (d < 0.5)
                color = 0xF0F0F0; // inside
            // The bar is six rows high at usual sizes, while its length follows the size: for size
            // 32 it covers rows 13 to 18 and columns 7 to 25.
            if (y > size / 2 - 4 && y < size / 2 + 3 && x > size / 5 && x < size - size / 5)
                color = 0x30A040; // bar
            words.push_back(color);
        }
    }
    return Picture::FromWords(size, size, std::move(words));
}

DrawingCheck CompareDrawing(const RgbImage &screenshot, const RgbImage &expected,
                            std::uint32_t background)
{
    DrawingCheck check;
    check.tablePixels = static_cast<long long>(expected.width) * expected.height;
    // Left and top start at the far edges and right and bottom at 0, so the first pixel found sets
    // all four.
    check.left = screenshot.width;
    check.top = screenshot.height;
    for (int y = 0; y < screenshot.height; ++y) {
        for (int x = 0; x < screenshot.width; ++x) {
            if (screenshot.At(x, y) == background)
                continue;
            check.found = true;
            check.left = std::min(check.left, x);
            check.top = std::min(check.top, y);
            check.right = std::max(check.right, x + 1);
            check.bottom = std::max(check.bottom, y + 1);
        }
    }
    if (!check.found) {
        check.left = check.top = 0;
        // A blank page counts the whole table as wrong, so it cannot pass as a match.
        check.wrongInside = check.tablePixels;
        check.firstWrong = "nothing drawn but the background";
        return check;
    }
    // Only the counts and the message are taken over. The box stays the one measured, so a table
    // drawn at another size than expected shows in it.
    const DrawingCheck placed
        = CompareDrawingAt(screenshot, expected, background, check.left, check.top);
    check.wrongInside = placed.wrongInside;
    check.strayOutside = placed.strayOutside;
    check.firstWrong = placed.firstWrong;
    return check;
}

DrawingCheck CompareDrawingAt(const RgbImage &screenshot, const RgbImage &expected,
                              std::uint32_t background, int left, int top)
{
    DrawingCheck check;
    check.found = true;
    check.tablePixels = static_cast<long long>(expected.width) * expected.height;
    check.left = left;
    check.top = top;
    check.right = left + expected.width;
    check.bottom = top + expected.height;
    // The scan covers the screenshot and the expected drawing together, so a table cut off by the
    // screenshot's edge is counted: with a screenshot 100 wide, left = 90 and a table 20 wide,
    // columns 100 to 109 count as wrong inside.
    for (int y = 0; y < std::max(screenshot.height, check.top + expected.height); ++y) {
        for (int x = 0; x < std::max(screenshot.width, check.left + expected.width); ++x) {
            const int ex = x - check.left, ey = y - check.top;
            const bool inTable = ex >= 0 && ey >= 0 && ex < expected.width && ey < expected.height;
            const std::uint32_t want = inTable ? expected.At(ex, ey) : background;
            const bool inShot = x < screenshot.width && y < screenshot.height;
            if (inShot && screenshot.At(x, y) == want)
                continue;
            // Reached where the scanned area exceeds both the screenshot and the table; there is
            // nothing to compare.
            if (!inShot && !inTable)
                continue;
            ++(inTable ? check.wrongInside : check.strayOutside);
            // Only the first difference in reading order is described; later ones are just
            // counted.
            if (check.firstWrong.empty()) {
                std::ostringstream where;
                where << "at " << x << "," << y;
                if (inTable)
                    where << " (" << ex << "," << ey << " of the table)";
                where << ": " << (inShot ? ColorText(screenshot.At(x, y)) : "nothing") << " for "
                      << ColorText(want);
                check.firstWrong = where.str();
            }
        }
    }
    return check;
}

RgbImage Cropped(const RgbImage &image, int left, int top, int right, int bottom)
{
    // Right and bottom are exclusive, so a box from 2 to 5 is 3 pixels wide.
    RgbImage part(right - left, bottom - top, 0);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x)
            part.At(x - left, y - top) = image.At(x, y);
    }
    return part;
}

std::string ColorText(std::uint32_t color)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Goes from the lowest byte up, high digit first, which puts red in front: 0x40D0F0 becomes
    // #F0D040.
    for (int shift = 0; shift < 24; shift += 8) {
        text += kDigits[(color >> (shift + 4)) & 15];
        text += kDigits[(color >> shift) & 15];
    }
    if (color > 0xFFFFFF)
        text += " (translucent)";
    return text;
}

} // namespace tesselka::test
