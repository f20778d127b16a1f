// browser_gallery PICTURE FOLDER [PHOTO]: makes the README's pictures of the output. It converts
// PICTURE without merging, with the default options and with both skip options and prints the
// sizes; writes the picture and Chromium's drawing of its table with both skip options to FOLDER
// as gallery-NAME.png and gallery-NAME-chromium.png; and writes a picture of rectangles with
// Chromium's, Firefox's and WebKit's drawings of its table with the default options
// (skew-*.png), which show why merged tables need the skip options; a browser that is missing is
// left out; and an icon with soft edges drawn by Chromium on a dark page, converted as before
// (transparent-icon-white-chromium.png) and with --transparent over the page's colour
// (transparent-icon-kept-chromium.png). Every image is enlarged with square pixels so that
// single cells can be seen.
//
// With PHOTO it also cuts and scales the photo to 360 x 240 and writes it and Chromium's drawings
// of two of its tables within 100 kB at that size, not enlarged: the best that --color-merge and
// a shrunk picture make, and --max-bytes 100K (gallery-photo*.png); it prints their sizes and
// PSNRs.

#include "engine/conversion_error.h"
#include "engine/settings/conversion_settings.h"

#include "browser.h"
#include "drawing.h"
#include "picture/picture_loader.h"
#include "png_image.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/test_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tesselka;
namespace fs = std::filesystem;

test::RgbImage Enlarged(const test::RgbImage &image, int factor)
{
    test::RgbImage large(image.width * factor, image.height * factor, 0);
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x)
            large.At(x, y) = image.At(x / factor, y / factor);
    }
    return large;
}

// Draws the picture's table in the browser and returns the part of the screenshot that holds the
// table; prints how it compares with the picture.
test::RgbImage Drawn(const test::Browser &browser, const Picture &picture,
                     const ConversionSettings &settings, const char *what, const fs::path &work)
{
    const std::string table = test::ConvertToTable(picture, settings, work);
    const std::uint32_t background = test::BackgroundFor(picture);
    test::WriteFileBytes(work / "page.html", test::PageAround(table, background));
    test::TakeScreenshot(browser, work / "page.html", std::max(2 * picture.width + 24, 160),
                         std::max(2 * picture.height + 24, 160), work / "shot.png", work);
    const test::RgbImage shot = test::ReadPng(work / "shot.png");
    const test::DrawingCheck check
        = test::CompareDrawing(shot, test::ScaledPicture(picture, 1, 1), background);
    std::printf("%s, %s: %lld of %lld pixels wrong, %lld beside the picture; drawn %d x %d\n",
                browser.version.c_str(), what, check.wrongInside, check.tablePixels,
                check.strayOutside, check.right - check.left, check.bottom - check.top);
    return test::Cropped(shot, check.left, check.top, check.right, check.bottom);
}

// Chromium's drawing of the soft-edged icon's table, converted with `settings`, on a dark page,
// with the page's margin of 8 pixels around it.
test::RgbImage IconOnDarkPage(const test::Browser &browser, const ConversionSettings &settings,
                              const fs::path &work)
{
    constexpr int kSize = 40, kPageMargin = 8;
    const std::vector<std::uint8_t> icon = test::SoftIconPng(kSize);
    test::WriteFileBytes(work / "icon.png", std::string(icon.begin(), icon.end()));
    const std::string table = test::ConvertFileToTable(work / "icon.png", settings, work);
    std::printf("icon 40 x 40 on a dark page%s: %zu bytes\n",
                settings.Transparent ? ", --transparent" : "", table.size());
    test::WriteFileBytes(work / "page.html",
                         "<html><body style=\"margin:" + std::to_string(kPageMargin)
                             + "px;background:#1E1E1E\">\r\n" + table + "</body></html>\r\n");
    test::TakeScreenshot(browser, work / "page.html", 160, 160, work / "shot.png", work);
    return test::Cropped(test::ReadPng(work / "shot.png"), 0, 0, kSize + 2 * kPageMargin,
                         kSize + 2 * kPageMargin);
}

void PrintSize(const Picture &picture, const ConversionSettings &settings, const char *what,
               const fs::path &work)
{
    const std::string table = test::ConvertToTable(picture, settings, work);
    std::printf("| %s | %zu bytes |\n", what, table.size());
}

// The photo's pictures: a photo at the size of a picture in an e-mail, whose exact table is far
// larger than a budget of 100 kB, drawn within it the two ways a user has.
constexpr int kPhotoWidth = 360, kPhotoHeight = 240; // every shrink by 1 to 6, 8, 10 or 12 fits
constexpr std::size_t kPhotoBudget = 102400;         // --max-bytes 100K
constexpr int kColorMerges = 8;                      // --color-merge 0 to 7

// For each of `count` pixels in a row (or a column) that together cover `length` source pixels
// from `start`, within a source of `size` pixels: the first source pixel it covers and the share
// of each one it covers.
struct Coverage
{
    int first = 0;
    std::vector<double> shares;
};
std::vector<Coverage> Coverages(double start, double length, int count, int size)
{
    std::vector<Coverage> coverages(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double from = start + length * i / count;
        const double to = std::min<double>(start + length * (i + 1) / count, size);
        Coverage &c = coverages[static_cast<std::size_t>(i)];
        c.first = static_cast<int>(std::floor(from));
        for (int s = c.first; s < to; ++s)
            c.shares.push_back((std::min<double>(s + 1, to) - std::max<double>(s, from))
                               / (to - from));
    }
    return coverages;
}

// The middle of `photo` at the sides' ratio of width : height, scaled down to width x height:
// each pixel the mean of the part of the photo it covers (a box filter with fractional edges,
// which keeps a photo's fine detail as averages and adds no ringing of its own).
Picture CutAndScaled(const Picture &photo, int width, int height)
{
    double cutWidth = photo.width, cutHeight = photo.height;
    if (cutWidth * height > cutHeight * width)
        cutWidth = cutHeight * width / height;
    else
        cutHeight = cutWidth * height / width;
    const std::vector<Coverage> columns
        = Coverages((photo.width - cutWidth) / 2, cutWidth, width, photo.width);
    const std::vector<Coverage> rows
        = Coverages((photo.height - cutHeight) / 2, cutHeight, height, photo.height);
    std::vector<std::uint32_t> words;
    for (const Coverage &row : rows) {
        for (const Coverage &column : columns) {
            double sums[3] = {};
            for (std::size_t j = 0; j < row.shares.size(); ++j) {
                for (std::size_t i = 0; i < column.shares.size(); ++i) {
                    const std::uint32_t color = photo.ColorAt(column.first + static_cast<int>(i),
                                                              row.first + static_cast<int>(j));
                    for (int channel = 0; channel < 3; ++channel)
                        sums[channel] += row.shares[j] * column.shares[i]
                            * static_cast<double>(color >> (8 * channel) & 0xFF);
                }
            }
            std::uint32_t color = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const long value = std::clamp(std::lround(sums[channel]), 0L, 255L);
                color |= static_cast<std::uint32_t>(value) << (8 * channel);
            }
            words.push_back(color);
        }
    }
    return Picture::FromWords(width, height, std::move(words));
}

// The picture shrunk by k, as a user shrinks it to draw it with cells of k x k pixels: each block
// of k x k pixels (smaller at the right and the bottom) becomes its mean.
Picture Shrunk(const Picture &picture, int k)
{
    const int width = (picture.width + k - 1) / k, height = (picture.height + k - 1) / k;
    std::vector<std::uint32_t> words;
    for (int by = 0; by < height; ++by) {
        for (int bx = 0; bx < width; ++bx) {
            long sums[3] = {}, count = 0;
            for (int y = by * k; y < std::min(picture.height, (by + 1) * k); ++y) {
                for (int x = bx * k; x < std::min(picture.width, (bx + 1) * k); ++x, ++count) {
                    for (int channel = 0; channel < 3; ++channel)
                        sums[channel] += picture.ColorAt(x, y) >> (8 * channel) & 0xFF;
                }
            }
            std::uint32_t color = 0;
            for (int channel = 0; channel < 3; ++channel)
                color |= static_cast<std::uint32_t>((2 * sums[channel] + count) / (2 * count))
                    << (8 * channel);
            words.push_back(color);
        }
    }
    return Picture::FromWords(width, height, std::move(words));
}

// The peak signal-to-noise ratio of `drawn` against `picture`, of one size, over the three
// channels, in dB; infinite when they are the same.
double Psnr(const test::RgbImage &picture, const test::RgbImage &drawn)
{
    double squares = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            const double d = static_cast<double>(picture.pixels[i] >> (8 * channel) & 0xFF)
                - static_cast<double>(drawn.pixels[i] >> (8 * channel) & 0xFF);
            squares += d * d;
        }
    }
    const double mean = squares / (3.0 * static_cast<double>(picture.pixels.size()));
    return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

// Chromium's drawing of `table`, whose cells draw `cells` (at least width x height pixels): the
// width x height pixels at the table's top left corner, the part that shows the picture. Prints
// how many pixels Chromium draws otherwise than the cells say.
test::RgbImage DrawnPhotoTable(const test::Browser &browser, const std::string &table,
                               const test::RgbImage &cells, int width, int height,
                               const fs::path &work)
{
    const std::uint32_t background
        = test::BackgroundFor(Picture::FromWords(cells.width, cells.height, cells.pixels));
    test::WriteFileBytes(work / "page.html", test::PageAround(table, background));
    test::TakeScreenshot(browser, work / "page.html", 2 * cells.width + 24, 2 * cells.height + 24,
                         work / "shot.png", work);
    const test::RgbImage shot = test::ReadPng(work / "shot.png");
    const test::DrawingCheck check = test::CompareDrawing(shot, cells, background);
    std::printf("  %s: %lld of %lld pixels drawn otherwise than the cells say, %lld beside them\n",
                browser.version.c_str(), check.wrongInside, check.tablePixels, check.strayOutside);
    return test::Cropped(shot, check.left, check.top, check.left + width, check.top + height);
}

// One table of the photo that fits the budget, and how it draws.
struct PhotoTable
{
    std::string options; // as tesselka-cli takes them
    std::string table;
    test::RgbImage cells; // what its cells draw, at its own size
    double psnr = 0;      // of what its cells draw at the photo's size
};

// The best table within the budget that the options before --max-bytes make: over every
// --color-merge, the photo shrunk by k drawn with cells of k x k pixels, with the default merges
// and with --exact, the one whose cells draw the photo best. Larger k are tried until every
// table of one k fits, as a coarser grid then only draws worse. The tables are weighed by what
// their cells draw, which needs no browser; the default merges can be drawn skewed, so the
// winner's drawing in Chromium is compared with its cells' afterwards.
PhotoTable BestColorMerge(const Picture &photo, const fs::path &work)
{
    const test::RgbImage original = test::ScaledPicture(photo, 1, 1);
    PhotoTable best;
    for (int k = 1;; ++k) {
        const Picture shrunk = Shrunk(photo, k);
        int fitting = 0;
        for (int merge = 0; merge < kColorMerges; ++merge) {
            for (const bool exact : {false, true}) {
                ConversionSettings settings;
                settings.CellWidth = settings.CellHeight = std::to_string(k);
                settings.ColorMerge = std::to_string(merge);
                settings.Exact = exact;
                std::string table = test::ConvertToTable(shrunk, settings, work);
                if (table.size() > kPhotoBudget)
                    continue;
                ++fitting;
                test::RgbImage cells
                    = test::DrawnByTable(table, false, shrunk.width * k, shrunk.height * k, 0);
                const double psnr
                    = Psnr(original, test::Cropped(cells, 0, 0, photo.width, photo.height));
                if (psnr > best.psnr) {
                    best = {"--width " + std::to_string(k) + " --height " + std::to_string(k)
                                + " --color-merge " + std::to_string(merge)
                                + (exact ? " --exact" : ""),
                            std::move(table), std::move(cells), psnr};
                }
            }
        }
        if (best.table.empty())
            std::printf("  shrunk by %d: none of %d tables fits\n", k, 2 * kColorMerges);
        else
            std::printf("  shrunk by %d: %d of %d tables fit; the best so far: %s, %.2f dB\n", k,
                        fitting, 2 * kColorMerges, best.options.c_str(), best.psnr);
        if (fitting == 2 * kColorMerges)
            return best;
    }
}

// Writes the photo (gallery-photo.png), Chromium's drawing of the best table of the options
// before --max-bytes within 100 kB (gallery-photo-color-merge-chromium.png) and of its table with
// --max-bytes 100K (gallery-photo-max-bytes-chromium.png), all at the photo's size, and prints
// their sizes and PSNRs.
void MakePhotoGallery(const test::Browser &chromium, const fs::path &photoPath,
                      const fs::path &folder, const fs::path &work)
{
    const Picture source = LoadDecodedPicture(photoPath).TakePicture();
    const Picture photo = CutAndScaled(source, kPhotoWidth, kPhotoHeight);
    const test::RgbImage original = test::ScaledPicture(photo, 1, 1);
    std::printf("%s, %d x %d, cut and scaled to %d x %d:\n", photoPath.string().c_str(),
                source.width, source.height, photo.width, photo.height);
    test::WritePng(folder / "gallery-photo.png", original);
    ConversionSettings defaults, exact;
    exact.Exact = true;
    PrintSize(photo, defaults, "default options", work);
    PrintSize(photo, exact, "--exact", work);

    const PhotoTable merged = BestColorMerge(photo, work);
    std::printf("| best colour merge: %s | %zu bytes | %.2f dB |\n", merged.options.c_str(),
                merged.table.size(), merged.psnr);
    const test::RgbImage mergedDrawn
        = DrawnPhotoTable(chromium, merged.table, merged.cells, photo.width, photo.height, work);
    std::printf("  as Chromium draws it: %.2f dB\n", Psnr(original, mergedDrawn));
    test::WritePng(folder / "gallery-photo-color-merge-chromium.png", mergedDrawn);

    ConversionSettings budget;
    budget.MaxBytes = "100K";
    const std::string table = test::ConvertToTable(photo, budget, work);
    const test::RgbImage cells = test::DrawnByTable(table, false, photo.width, photo.height, 0);
    std::printf("| --max-bytes 100K | %zu bytes | %.2f dB |\n", table.size(),
                Psnr(original, cells));
    const test::RgbImage budgetDrawn
        = DrawnPhotoTable(chromium, table, cells, photo.width, photo.height, work);
    std::printf("  as Chromium draws it: %.2f dB\n", Psnr(original, budgetDrawn));
    test::WritePng(folder / "gallery-photo-max-bytes-chromium.png", budgetDrawn);
}

int MakeGallery(const fs::path &picturePath, const fs::path &folder,
                const std::optional<fs::path> &photoPath)
{
    const std::optional<test::Browser> chromium = test::FindBrowser(test::BrowserKind::Chromium);
    if (!chromium) {
        std::fprintf(stderr, "browser_gallery: chromium is not installed\n");
        return 1;
    }
    test::TempFolder work;
    fs::create_directories(folder);
    const std::string name = picturePath.stem().string();

    const Picture picture = LoadDecodedPicture(picturePath).TakePicture();
    ConversionSettings unmerged, defaults, skips, exact;
    unmerged.NoColspan = unmerged.NoRowspan = true;
    skips.ColspanSkipTopLine = skips.RowspanSkipLeftLine = true;
    exact.Exact = true;
    std::printf("%s, %d x %d:\n", picturePath.string().c_str(), picture.width, picture.height);
    PrintSize(picture, unmerged, "no merging", work.Path());
    PrintSize(picture, defaults, "merged, default options", work.Path());
    PrintSize(picture, skips, "merged, both skip options", work.Path());
    PrintSize(picture, exact, "--exact", work.Path());
    const int factor = std::max(1, 256 / std::max(picture.width, picture.height));
    test::WritePng(folder / ("gallery-" + name + ".png"),
                   Enlarged(test::ScaledPicture(picture, 1, 1), factor));
    test::WritePng(
        folder / ("gallery-" + name + "-chromium.png"),
        Enlarged(Drawn(*chromium, picture, skips, "both skip options", work.Path()), factor));
    test::WritePng(folder / ("gallery-" + name + "-exact-chromium.png"),
                   Enlarged(Drawn(*chromium, picture, exact, "--exact", work.Path()), factor));

    ConversionSettings overWhite, kept;
    overWhite.Exact = kept.Exact = true;
    kept.Transparent = true;
    kept.Background = "1E1E1E";
    test::WritePng(folder / "transparent-icon-white-chromium.png",
                   Enlarged(IconOnDarkPage(*chromium, overWhite, work.Path()), 4));
    test::WritePng(folder / "transparent-icon-kept-chromium.png",
                   Enlarged(IconOnDarkPage(*chromium, kept, work.Path()), 4));

    const Picture rectangles = test::RectanglesPicture(120, 80, 7);
    std::printf("rectangles, 120 x 80:\n");
    PrintSize(rectangles, unmerged, "no merging", work.Path());
    PrintSize(rectangles, defaults, "merged, default options", work.Path());
    PrintSize(rectangles, skips, "merged, both skip options", work.Path());
    PrintSize(rectangles, exact, "--exact", work.Path());
    test::WritePng(folder / "skew-picture.png", Enlarged(test::ScaledPicture(rectangles, 1, 1), 2));
    test::WritePng(
        folder / "skew-default-chromium.png",
        Enlarged(Drawn(*chromium, rectangles, defaults, "default options", work.Path()), 2));
    Drawn(*chromium, rectangles, skips, "both skip options", work.Path());
    Drawn(*chromium, rectangles, exact, "--exact", work.Path());
    const std::pair<test::BrowserKind, const char *> others[] = {
        {test::BrowserKind::Firefox, "skew-default-firefox.png"},
        {test::BrowserKind::WebKit, "skew-default-webkit.png"},
    };
    for (const auto &[kind, file] : others) {
        const std::optional<test::Browser> browser = test::FindBrowser(kind);
        if (!browser) {
            std::printf("%s is not installed: left out\n", test::BrowserName(kind));
            continue;
        }
        test::WritePng(
            folder / file,
            Enlarged(Drawn(*browser, rectangles, defaults, "default options", work.Path()), 2));
        Drawn(*browser, rectangles, skips, "both skip options", work.Path());
        Drawn(*browser, rectangles, exact, "--exact", work.Path());
    }

    if (photoPath)
        MakePhotoGallery(*chromium, *photoPath, folder, work.Path());
    else
        std::printf("no PHOTO given: the photo's pictures are left as they are\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: browser_gallery PICTURE FOLDER [PHOTO]\n");
        return 2;
    }
    try {
        return MakeGallery(argv[1], argv[2],
                           argc == 4 ? std::optional<fs::path>(argv[3]) : std::nullopt);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "browser_gallery: %s\n", e.what());
        return 1;
    }
}
