// browser_gallery PICTURE FOLDER: makes the README's pictures of the output. It converts PICTURE
// without merging, with the default options and with both skip options and prints the sizes;
// writes the picture and Chromium's drawing of its table with both skip options to FOLDER as
// gallery-NAME.png and gallery-NAME-chromium.png; and writes a picture of rectangles with
// Chromium's, Firefox's and WebKit's drawings of its table with the default options
// (skew-*.png), which show why merged tables need the skip options; a browser that is missing is
// left out; and an icon with soft edges drawn by Chromium on a dark page, converted as before
// (transparent-icon-white-chromium.png) and with --transparent over the page's colour
// (transparent-icon-kept-chromium.png). Every image is enlarged with square pixels so that
// single cells can be seen.

#include "engine/conversion_error.h"
#include "engine/settings/conversion_settings.h"

#include "browser.h"
#include "drawing.h"
#include "picture/picture_loader.h"
#include "png_image.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/test_pictures.h"

#include <algorithm>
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

int MakeGallery(const fs::path &picturePath, const fs::path &folder)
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
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: browser_gallery PICTURE FOLDER\n");
        return 2;
    }
    try {
        return MakeGallery(argv[1], argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "browser_gallery: %s\n", e.what());
        return 1;
    }
}
