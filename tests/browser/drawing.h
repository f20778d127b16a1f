#pragma once

#include "engine/picture.h"
#include "engine/settings/conversion_settings.h"

#include "png_image.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tesselka::test {

// What the browser tests and the gallery share: converting a picture in memory, the page around a
// table, and comparing a screenshot with the picture.

// Converts `picture` with `settings` into `folder`/`name` through the whole run and returns the
// bytes of the written file. Throws ConversionError as RunConversion does.
std::string ConvertToTable(const Picture &picture, ConversionSettings settings,
                           const std::filesystem::path &folder,
                           const std::string &name = "table.html");

// Converts the picture file at `picture` as the programs do, through the loader, with `settings`
// into `folder`/`name` and returns the bytes of the written file. Throws ConversionError as
// RunConversion does.
std::string ConvertFileToTable(const std::filesystem::path &picture, ConversionSettings settings,
                               const std::filesystem::path &folder,
                               const std::string &name = "table.html");

// The picture file at `picture` decoded over the settings' --background, its fully transparent
// pixels kTransparent (also without --transparent, for ExpectedOnPage to tell them).
Picture DecodedOverBackground(const std::filesystem::path &picture,
                              const ConversionSettings &settings);

// How the table of `decoded` (DecodedOverBackground) converted with `settings` should be drawn
// on a page of colour `page`: without --transparent the fully transparent pixels are the
// background, the pixels of --transparent-color become transparent, every transparent pixel is
// `page`, and every pixel a block of the cell size.
RgbImage ExpectedOnPage(const Picture &decoded, const ConversionSettings &settings,
                        std::uint32_t page);

// An icon with soft edges, size x size, as a PNG file of RGBA pixels: a disc with an outline, a
// ring and a bar across it, whose rim fades out over a pixel or two (partly transparent pixels),
// on a fully transparent ground that carries a colour of its own (which must never show).
std::vector<std::uint8_t> SoftIconPng(int size);

// A colour that `picture` does not use, for the page around its table, so that the table can be
// told apart from the page in a screenshot.
std::uint32_t BackgroundFor(const Picture &picture);

// The page a browser opens: the table's bytes as written, in a body without margin on
// `background`. Like the bare file, the page has no document type, so browsers draw both in the
// same (quirks) mode.
std::string PageAround(std::string_view table, std::uint32_t background);

// The picture as its table should be drawn: every pixel a block of cellWidth x cellHeight.
RgbImage ScaledPicture(const Picture &picture, int cellWidth, int cellHeight);

// What the cells of `table` (a file's bytes; `compact` for --compact) describe, at width x height
// pixels of the page: each slot of the table's grid its cell's colour over its share of the
// page, transparent ones the `page` colour. For tables whose colours are not the picture's (a
// budget's).
RgbImage DrawnByTable(const std::string &table, bool compact, int width, int height,
                      std::uint32_t page);

// A picture of overlapping rectangles in a few colours on a light ground: long runs in both
// directions that start and end in different columns and rows, as in drawings and screenshots.
Picture RectanglesPicture(int width, int height, unsigned seed);
// A flat picture like an icon, size x size: a ring with a dark outline and a bar across it on a
// white ground, drawn from circles and boxes so that its edges step like a small icon's.
Picture IconPicture(int size);

// How a screenshot compares with the expected drawing. The table is found as the bounding box of
// the pixels that are not the background; the expected drawing is laid at its top left corner.
struct DrawingCheck
{
    bool found = false;                           // some pixel is not the background
    int left = 0, top = 0, right = 0, bottom = 0; // the table's box in the screenshot, right and
                                                  // bottom exclusive
    long long wrongInside = 0;  // pixels of the expected drawing drawn otherwise, or not at all
    long long strayOutside = 0; // pixels beside the expected drawing that are not the background
    long long tablePixels = 0;  // pixels of the expected drawing
    std::string firstWrong;     // "at 12,3 (12,3 of the table): #00FF00 for #FF0000", or empty

    long long WrongPixels() const { return wrongInside + strayOutside; }
};
DrawingCheck CompareDrawing(const RgbImage &screenshot, const RgbImage &expected,
                            std::uint32_t background);
// The same with the table's place known, for a table whose edges may show only the page (its
// transparent pixels): the expected drawing is laid with its top left corner at left, top.
DrawingCheck CompareDrawingAt(const RgbImage &screenshot, const RgbImage &expected,
                              std::uint32_t background, int left, int top);

// The part of `image` inside the box.
RgbImage Cropped(const RgbImage &image, int left, int top, int right, int bottom);

// "#RRGGBB" for a colour in the 0x00BBGGRR layout.
std::string ColorText(std::uint32_t color);

} // namespace tesselka::test
