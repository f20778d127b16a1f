/*
 * Makes the two sides of a drawing test and compares them. A picture becomes the browser's page
 * through ConvertToTable and PageAround, and the pixels that page should show through
 * ScaledPicture; CompareDrawing sets the screenshot against those pixels. The page and the
 * comparison must be given the same background, a colour from BackgroundFor that the picture
 * lacks, because a pixel of that colour counts as not drawn. The rest makes repeatable test
 * pictures, cuts out parts of images and writes colours as text.
 */
#include "drawing.h"

#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/run/run_host.h"

#include "tests/support/test_pictures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

namespace tesselka::test {

// Runs the real conversion and reads back the file it wrote. `settings` is taken by value because
// ImagePath is changed here. A file that cannot be opened gives an empty string, not an error.
std::string ConvertToTable(const Picture &picture, ConversionSettings settings,
                           const std::filesystem::path &folder, const std::string &name)
{
    PictureHost host(picture);
    Conversion run(host);
    settings.ImagePath = TextFromPath(folder / "picture.bmp"); // never read: the host has it
    run.RunConversion(settings, folder / name);
    // Binary, so that the line ends and the size in bytes stay as they were written.
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through a fixed series of colours, so the same picture gets the same background in each
// run.
std::uint32_t BackgroundFor(const Picture &picture)
{
    std::set<std::uint32_t> used;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            used.insert(picture.ColorAt(x, y));
    }
    // Magenta first: pictures rarely hold it, and it stands out when a person looks at a shot.
    for (std::uint32_t candidate = 0xFF00FF;; candidate = (candidate * 2654435761u) & 0xFFFFFF) {
        if (!used.contains(candidate))
            return candidate;
    }
}

// The browser spreads the body's background over the whole window, also below the table, and
// without a margin the table can start in the corner.
std::string PageAround(std::string_view table, std::uint32_t background)
{
    return "<html><body style=\"margin:0;background:" + ColorText(background) + "\">\r\n"
        + std::string(table) + "</body></html>\r\n";
}

// Each picture pixel becomes a block of cellWidth x cellHeight. With cells of 3 x 2, image pixel
// (7, 3) takes its colour from picture pixel (7 / 3, 3 / 2) = (2, 1).
RgbImage ScaledPicture(const Picture &picture, int cellWidth, int cellHeight)
{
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
    std::mt19937 random(seed);
    std::vector<std::uint32_t> words(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xF0F0E8);
    // One rectangle for each 600 pixels, but at least four: 120 x 80 gives 9600 / 600 = 16. Later
    // ones cover earlier ones.
    const int count = std::max(4, width * height / 600);
    for (int i = 0; i < count; ++i) {
        std::uniform_int_distribution<int> x(0, width - 1), y(0, height - 1);
        std::uniform_int_distribution<int> w(1, std::max(1, width / 3)),
            h(1, std::max(1, height / 3));
        // Each draw moves the generator on, so another order of these draws would give another
        // picture for the same seed.
        const int left = x(random), top = y(random);
        // Cut off at the picture's edge: in a width of 120, a rectangle 40 wide from 110 ends at
        // 120.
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
            // Distance from the centre as a share of the half size: near 0 in the middle and above
            // 1 in the corners, which stay white. The tests below go from the largest disc to the
            // smallest and then the bar, since the last one that holds decides the colour.
            const double d = std::hypot(x - c, y - c) / (size / 2.0);
            std::uint32_t color = 0xFFFFFF;
            if (d < 0.95)
                color = 0x202020; // outline
            if (d < 0.85)
                color = 0x3080E0; // ring
            if (d < 0.5)
                color = 0xF0F0F0; // inside
            // For size 48 the bar covers rows 21 to 26 and columns 10 to 38, so its ends reach
            // over the ring.
            if (y > size / 2 - 4 && y < size / 2 + 3 && x > size / 5 && x < size - size / 5)
                color = 0x30A040; // bar
            words.push_back(color);
        }
    }
    return Picture::FromWords(size, size, std::move(words));
}

// First finds the box around everything that is not background, then lays `expected` at its top
// left corner. A table drawn whole but elsewhere on the page therefore has no wrong pixels, and
// check.left and check.top tell where it was.
DrawingCheck CompareDrawing(const RgbImage &screenshot, const RgbImage &expected,
                            std::uint32_t background)
{
    DrawingCheck check;
    check.tablePixels = static_cast<long long>(expected.width) * expected.height;
    // Both start at the far edge so that the first drawn pixel lowers them; right and bottom end
    // one past the last drawn pixel.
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
        check.wrongInside = check.tablePixels;
        check.firstWrong = "nothing drawn but the background";
        return check;
    }
    // Goes beyond the screenshot where the table would: with a shot 160 wide, a table 37 wide
    // found at 150 is followed to 187, and its 27 columns past the edge count as wrong.
    for (int y = 0; y < std::max(screenshot.height, check.top + expected.height); ++y) {
        for (int x = 0; x < std::max(screenshot.width, check.left + expected.width); ++x) {
            const int ex = x - check.left, ey = y - check.top;
            const bool inTable = ex >= 0 && ey >= 0 && ex < expected.width && ey < expected.height;
            const std::uint32_t want = inTable ? expected.At(ex, ey) : background;
            const bool inShot = x < screenshot.width && y < screenshot.height;
            if (inShot && screenshot.At(x, y) == want)
                continue;
            if (!inShot && !inTable)
                continue;
            ++(inTable ? check.wrongInside : check.strayOutside);
            // Only the first difference is described, going row by row from the top.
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

// The box includes left and top but not right and bottom, like the one in DrawingCheck. Nothing is
// clamped here, so it must lie within the image.
RgbImage Cropped(const RgbImage &image, int left, int top, int right, int bottom)
{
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
    // The lowest byte comes first, as red does in HTML: 0x3070B0 becomes "#B07030".
    for (int shift = 0; shift < 24; shift += 8) {
        text += kDigits[(color >> (shift + 4)) & 15];
        text += kDigits[(color >> shift) & 15];
    }
    // The digits leave out the top byte, so two colours that differ only there would otherwise
    // read alike in a message.
    if (color > 0xFFFFFF)
        text += " (translucent)";
    return text;
}

} // namespace tesselka::test
