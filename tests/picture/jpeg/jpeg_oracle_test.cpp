// The JPEG decoder against Qt's reader, which the program used before it had its own: every kind
// of JPEG and every EXIF orientation decodes to the pixels Qt's reader gives.

#include "tests/picture/jpeg/jpeg_files.h"
#include "tests/picture/program_oracle.h"
#include "tests/support/test_files.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// Collects all files first, then compares them in one loop, where the trace names the failing
// case. The fixtures add files that were not made by the helpers here.
TEST(JpegOracle, EveryKindDecodesAsQtsReaderDid)
{
    // Neither side is a multiple of 8, so the last blocks are partly filled, and the sides differ,
    // so an orientation that swaps them gives 21 x 37 and cannot pass unturned.
    const QImage colour = PatternImage(37, 21);
    struct Case
    {
        std::string name;
        Bytes file;
    };
    std::vector<Case> cases = {
        {"baseline", Saved(colour, false)},
        {"progressive", Saved(colour, true)},
        {"greyscale", Saved(colour.convertToFormat(QImage::Format_Grayscale8), false)},
        {"greyscale progressive", Saved(colour.convertToFormat(QImage::Format_Grayscale8), true)},
        {"odd size", Saved(PatternImage(1, 17), false)},
        {"CMYK, Adobe's inverted", CmykJpeg(19, 11)},
        {"fixture grey-blocks", ReadBytes(FixturePath("grey-blocks.jpg"))},
        {"fixture exif-rotated", ReadBytes(FixturePath("exif-rotated.jpg"))},
    };
    // Each orientation is tried on the baseline file in both byte orders and on the progressive
    // file in little-endian order only, which makes 24 cases.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool big : {false, true}) {
            cases.push_back({"orientation " + std::to_string(orientation) + (big ? " MM" : " II"),
                             WithOrientation(Saved(colour, false), orientation, big)});
        }
        cases.push_back({"progressive orientation " + std::to_string(orientation),
                         WithOrientation(Saved(colour, true), orientation, false)});
    }
    // EXIF defines orientations 1 to 8, so 9 tests a value just past the range.
    cases.push_back({"orientation 9 (none)", WithOrientation(Saved(colour, false), 9, false)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamePixels(c.file, std::nullopt);
    }
}

} // namespace
} // namespace tesselka::test
