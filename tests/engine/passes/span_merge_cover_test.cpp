#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "engine/span_limits.h"

#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tesselka {
namespace {

// Checks what the table writer relies on after the merges, for any picture and options: every
// emitted cell heads a rectangle of its own colour inside the grid, the rectangles cover every
// position exactly once, a head's covered neighbours in its row hold ColSpan -1, marks are 0, -1
// or a span of 2 up to the limits, and nothing outside the merge area is marked. Returns the
// first violation, or the empty text.
std::string CheckTiling(const Conversion &conversion)
{
    const PixelGrid &g = conversion.Grid();
    const int w = conversion.MaxX() + 1, h = conversion.MaxY() + 1;
    const ConversionSettings &s = conversion.Settings();
    std::vector<int> cover(static_cast<std::size_t>(w) * h, 0);
    std::ostringstream why;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int c = g.ColSpan(x, y), r = g.RowSpan(x, y);
            const bool outside
                = (s.ColspanSkipTopLine && y == 0) || (s.RowspanSkipLeftLine && x == 0);
            if (outside && (c != 0 || r != 0))
                return (why << "mark outside the merge area at " << x << "," << y, why.str());
            if (c == 1 || r == 1 || c < -1 || r < -1 || c > kMaxColSpan || r > kMaxRowSpan)
                return (why << "bad mark " << c << "/" << r << " at " << x << "," << y, why.str());
            if (c < 0 || r < 0)
                continue;
            const int cw = std::max(c, 1), rh = std::max(r, 1);
            if (x + cw > w || y + rh > h)
                return (why << "cell at " << x << "," << y << " reaches outside", why.str());
            for (int i = 1; i < cw; ++i) {
                if (g.ColSpan(x + i, y) != -1)
                    return (why << "head row not covered at " << x + i << "," << y, why.str());
            }
            for (int yy = y; yy < y + rh; ++yy) {
                for (int xx = x; xx < x + cw; ++xx) {
                    if (g.Color(xx, yy) != g.Color(x, y))
                        return (why << "colour differs in the cell at " << x << "," << y,
                                why.str());
                    ++cover[static_cast<std::size_t>(yy) * w + xx];
                }
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (cover[static_cast<std::size_t>(y) * w + x] != 1)
                return (why << x << "," << y << " covered "
                            << cover[static_cast<std::size_t>(y) * w + x] << " times",
                        why.str());
        }
    }
    return {};
}

class Tiling : public testing::TestWithParam<test::MergeOptions>
{ };

TEST_P(Tiling, EveryRandomPictureIsCoveredExactlyOnce)
{
    std::mt19937 random(1234);
    test::TempFolder folder;
    ConversionSettings s = GetParam().settings;
    s.ImagePath = TextFromPath(folder / "p.bmp");
    std::uniform_int_distribution<int> size(1, 13);
    for (int i = 0; i < 150; ++i) {
        const int w = i < 13 ? 1 : size(random); // one-pixel columns and rows as well
        const int h = i >= 13 && i < 26 ? 1 : size(random);
        const int colors = 1 + i % 3;
        test::RecordingHost host;
        host.recordYields = false;
        host.picture = test::RandomPicture(random, w, h, colors);
        Conversion conversion(host);
        conversion.RunConversion(s);
        const std::string violation = CheckTiling(conversion);
        ASSERT_EQ(violation, "") << "picture " << i << ", " << w << " x " << h << "\nColSpan "
                                 << test::ColSpanText(conversion) << "\nRowSpan "
                                 << test::RowSpanText(conversion);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Tiling, testing::ValuesIn(test::MergeOptionCombinations()),
                         [](const auto &row) { return row.param.name; });

} // namespace
} // namespace tesselka
