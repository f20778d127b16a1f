#include "engine/passes/read_pixels.h"

#include "tests/support/pass_state.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace tesselka {
namespace {

using test::RecordingHost;
using testing::ElementsAre;

// A recording of where ReadPixels looked: the host's yields tell the order of the pixels, the
// progress texts the calls after each row.
TEST(ReadPixels, VisitsRowByRowAndReportsAfterEachRow)
{
    RecordingHost host;
    test::PassState run(host, 1);
    ConversionSettings s;
    s.NoColspan = s.NoRowspan = true; // PassCount 2
    run.UseSettings(s);
    run.ReadPicture(test::PictureFromRows({"RGB", "KWR"}));
    EXPECT_THAT(host.calls,
                ElementsAre("pass ReadPixels", "yield", "yield", "yield", "text 処理中(0%)",
                            "bar 0", "yield", "yield", "yield", "text 処理中(50%)", "bar 50"));
    EXPECT_EQ(run.MaxX(), 2);
    EXPECT_EQ(run.MaxY(), 1);
    const std::int32_t expected[2][3] = {{0x0000FF, 0x00FF00, 0xFF0000}, {0, 0xFFFFFF, 0x0000FF}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(run.grid.Color(x, y), expected[y][x]) << "at " << x << "," << y;
            EXPECT_EQ(run.grid.ColSpan(x, y), 0);
            EXPECT_EQ(run.grid.RowSpan(x, y), 0);
        }
    }
}

} // namespace
} // namespace tesselka
