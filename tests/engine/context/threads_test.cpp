#include "engine/conversion_error.h"
#include "engine/output/byte_sink.h"
#include "engine/output/output_path.h"
#include "engine/passes/read_pixels.h"
#include "engine/passes/span_merge.h"
#include "engine/run/conversion.h"
#include "engine/run/run_options.h"

#include "tests/support/pass_state.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tesselka {
namespace {

using test::RecordingHost;

// What a run shows from outside: every call of its host in order (texts, bar widths, yields,
// passes), the file's bytes, and the grid.
struct Outcome
{
    std::vector<std::string> calls;
    std::string file;
    std::string colSpan, rowSpan;
    std::vector<std::string> lines; // BuildHtmlTable on its own, into the lines
};

// `threads` with 1 pixel per thread, so that even tiny pictures are split among them; a small
// yield interval, so that the host is asked often and at positions a slip would move.
Outcome Convert(const Picture &picture, ConversionSettings s, int threads)
{
    test::TempFolder folder;
    RecordingHost host;
    host.picture = picture;
    Conversion conversion(host, 7);
    conversion.SetThreads(threads, 1, 1);
    s.ImagePath = TextFromPath(folder / "p.bmp");
    conversion.RunConversion(s);
    Outcome out{host.calls, test::ReadFileBytes(folder / "p.html"), test::ColSpanText(conversion),
                test::RowSpanText(conversion), {}};
    out.lines = test::TableLines(test::TableOf(conversion, host, threads));
    return out;
}

// Threads change nothing that a run shows: the host's calls, the file, the span planes and the
// table's lines are those of one thread.
void ExpectTheSameRun(const Outcome &many, const Outcome &one)
{
    ASSERT_EQ(many.calls, one.calls);
    ASSERT_EQ(many.file, one.file);
    ASSERT_EQ(many.colSpan, one.colSpan);
    ASSERT_EQ(many.rowSpan, one.rowSpan);
    ASSERT_EQ(many.lines, one.lines);
}

// The run of `picture` on each of `threadCounts` threads shows what it shows on one.
void ExpectTheSameAsOneThread(const Picture &picture, const ConversionSettings &s,
                              std::initializer_list<int> threadCounts)
{
    const Outcome one = Convert(picture, s, 1);
    for (const int threads : threadCounts) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Outcome many = Convert(picture, s, threads);
        ASSERT_NO_FATAL_FAILURE(ExpectTheSameRun(many, one));
    }
}

// Wide enough for a column pass in two bands (8192 columns each) and for sub-bands; more threads
// than rows and than columns (17 threads); one pixel.
// clang-format off
const struct { int width, height, colors; } kSizes[] = {
    {1, 1, 1}, {1, 40, 2}, {40, 1, 2}, {3, 2, 2}, {9, 7, 3}, {300, 5, 2}, {5, 300, 2},
    {64, 64, 1}, {97, 61, 4}, {8300, 3, 2}, {1200, 40, 3},
};
// clang-format on

// Threads change nothing that can be seen: the same calls of the host in the same order, the same
// bytes in the file, the same marks and lines, with threads on and off, more threads than rows,
// and every combination of the merge options.
TEST(Threads, GiveTheSameCallsBytesAndMarksAsOneThread)
{
    std::mt19937 random(1207);
    const std::vector<test::MergeOptions> options = test::MergeOptionCombinations();
    int at = 0;
    for (const auto &size : kSizes) {
        const Picture picture = test::RandomPicture(random, size.width, size.height, size.colors);
        // A fifth of the combinations for each size, a different fifth for the next one.
        for (std::size_t o = at % 5; o < options.size(); o += 5) {
            ConversionSettings s = options[o].settings;
            s.ColorMerge = at % 5 == 0 ? "1.5" : "0";
            s.CapitalLetters = at % 2 == 0;
            s.AddQuotes = at % 3 == 0;
            ++at;
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ", "
                         + options[o].name);
            ASSERT_NO_FATAL_FAILURE(ExpectTheSameAsOneThread(picture, s, {2, 17}));
        }
    }
}

// The exact tiling's bands and groups on threads: the same calls, bytes and marks as on one
// thread, on noise (groups of crossing chords of every size), on holes whose chords all cross
// (one group across many bands), on a run longer than the COLSPAN limit, and on the sizes above.
TEST(Threads, GiveTheSameExactTablesAsOneThread)
{
    std::mt19937 random(1311);
    std::vector<Picture> pictures;
    for (const auto &size : kSizes)
        pictures.push_back(test::RandomPicture(random, size.width, size.height, size.colors));
    pictures.push_back(test::PictureOf(90, 60, [](int x, int y) {
        return x % 3 == 1 && y % 3 == 1 ? test::kRed : test::kWhite;
    }));
    pictures.push_back(test::PictureOf(2500, 4, [](int x, int y) {
        return y == 2 && x % 700 == 0 ? test::kRed : test::kBlue;
    }));
    pictures.push_back(test::RandomPicture(random, 150, 100, 2));
    ConversionSettings s;
    s.Exact = true;
    for (const Picture &p : pictures) {
        SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height));
        ASSERT_NO_FATAL_FAILURE(ExpectTheSameAsOneThread(p, s, {3, 17}));
    }
}

// What the merge passes' threads rely on: a line's marks after a pass depend on that line alone
// (its colours, the plane the pass reads, and the marks the pass found there), and nothing a pass
// does in one line reaches another. Every other line is scrambled before the pass, and the line
// must come out as it does in the unscrambled grid. The joint passes are checked on the marks
// the single passes of their order leave, as in a run.
TEST(Threads, MergePassesKeepEachLineToItself)
{
    using Pass = void (*)(PixelGrid &, const MergeArea &, RunContext &);
    // clang-format off
    const struct { const char *name; bool across; std::vector<Pass> before; Pass pass; } kPasses[] = {
        {"MergeColspan",        true,  {},                            &MergeColspan},
        {"MergeRowspan",        false, {&MergeColspan},               &MergeRowspan},
        {"MergeBothspanDown",   false, {&MergeColspan, &MergeRowspan}, &MergeBothspanDown},
        {"MergeRowspanFirst",   false, {},                            &MergeRowspan},
        {"MergeColspanSecond",  true,  {&MergeRowspan},               &MergeColspan},
        {"MergeBothspanAcross", true,  {&MergeRowspan, &MergeColspan}, &MergeBothspanAcross},
    };
    // clang-format on
    std::mt19937 random(31);
    for (const auto &p : kPasses) {
        for (int round = 0; round < 20; ++round) {
            const int w = 2 + static_cast<int>(random() % 9), h = 2 + static_cast<int>(random() % 9);
            const Picture picture = test::RandomPicture(random, w, h, 2);
            ConversionSettings s;
            s.ColspanSkipTopLine = round % 4 == 1;
            s.RowspanSkipLeftLine = round % 4 == 2;
            test::PictureHost host(picture);
            test::PassState whole(host);
            whole.UseSettings(s);
            whole.CreateRunState(w, h);
            whole.ReadPicture(picture);
            for (const Pass before : p.before)
                before(whole.grid, whole.options.mergeArea, whole.context);
            const PixelGrid start = [&] {
                PixelGrid g(w, h);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        g.Color(x, y) = whole.grid.Color(x, y);
                        g.ColSpan(x, y) = whole.grid.ColSpan(x, y);
                        g.RowSpan(x, y) = whole.grid.RowSpan(x, y);
                    }
                }
                return g;
            }();
            p.pass(whole.grid, whole.options.mergeArea, whole.context);

            const int lines = p.across ? h : w;
            for (int line = 0; line < lines; ++line) {
                SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(w) + " x "
                             + std::to_string(h) + ", line " + std::to_string(line));
                test::PassState alone(host);
                alone.UseSettings(s);
                alone.CreateRunState(w, h);
                const std::int32_t marks[] = {0, -1, 2, 3};
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        PixelGrid &g = alone.grid;
                        if ((p.across ? y : x) == line) {
                            g.Color(x, y) = start.Color(x, y);
                            g.ColSpan(x, y) = start.ColSpan(x, y);
                            g.RowSpan(x, y) = start.RowSpan(x, y);
                        } else {
                            g.Color(x, y) = static_cast<std::int32_t>(random() % 2);
                            g.ColSpan(x, y) = marks[random() % 4];
                            g.RowSpan(x, y) = marks[random() % 4];
                        }
                    }
                }
                p.pass(alone.grid, alone.options.mergeArea, alone.context);
                for (int i = 0; i < (p.across ? w : h); ++i) {
                    const int x = p.across ? i : line, y = p.across ? line : i;
                    ASSERT_EQ(alone.grid.ColSpan(x, y), whole.grid.ColSpan(x, y)) << x << "," << y;
                    ASSERT_EQ(alone.grid.RowSpan(x, y), whole.grid.RowSpan(x, y)) << x << "," << y;
                }
            }
        }
    }
}

// The number of threads this process has now (Linux: the entries of /proc/self/task).
int ThreadsOfProcess()
{
    int count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

// The threads of this process once those beyond `before` have had time to be gone: a joined
// thread has ended, but the system may list it for a moment longer.
int ThreadsOnceJoined(int before)
{
    int threads = ThreadsOfProcess();
    for (int wait = 0; wait < 200 && threads > before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        threads = ThreadsOfProcess();
    }
    return threads;
}

// A stop at a yield ends a run with threads as it ends one without: at the same call of the host,
// no file, and no thread left behind.
TEST(Threads, StopAtTheSameYieldAndLeaveNoThreadBehind)
{
    std::mt19937 random(5);
    const Picture picture = test::RandomPicture(random, 120, 90, 3);
    const int threadsBefore = ThreadsOfProcess();
    for (const int stopAt : {1, 40, 300, 700}) {
        std::vector<std::vector<std::string>> calls;
        for (const int threads : {1, 6}) {
            SCOPED_TRACE("stop at ProcessEvents " + std::to_string(stopAt) + ", "
                         + std::to_string(threads) + " threads");
            test::TempFolder folder;
            RecordingHost host;
            host.picture = picture;
            int asked = 0;
            host.onProcessEvents = [&] { return ++asked < stopAt; };
            Conversion conversion(host, 7);
            conversion.SetThreads(threads, 1, 1);
            ConversionSettings s;
            s.ImagePath = TextFromPath(folder / "p.bmp");
            try {
                conversion.RunConversion(s);
                ADD_FAILURE() << "the conversion was not stopped";
            } catch (const ConversionError &error) {
                EXPECT_EQ(error.Kind(), ErrorKind::Cancelled);
            }
            EXPECT_EQ(asked, stopAt);
            EXPECT_FALSE(std::filesystem::exists(folder / "p.html"));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                    std::filesystem::directory_iterator()),
                      0);
            if (threadsBefore > 0) {
                EXPECT_EQ(ThreadsOnceJoined(threadsBefore), threadsBefore);
            }
            calls.push_back(host.calls);
        }
        EXPECT_EQ(calls[1], calls[0]);
    }
}

// A run ends the threads it started as it ends, whether it writes the page to its file or hands
// its bytes to a stream, though the Conversion that ran it lives on: a streamed run kept them
// until its Conversion was destroyed.
TEST(Threads, EveryRunEndsItsThreadsWithItself)
{
    struct Stream final : ByteSink
    {
        std::string bytes;
        void Write(std::string_view more) override { bytes += more; }
        void Commit() override { }
    };
    std::mt19937 random(6);
    const Picture picture = test::RandomPicture(random, 90, 60, 3);
    const int threadsBefore = ThreadsOfProcess();
    if (threadsBefore == 0)
        GTEST_SKIP() << "/proc/self/task cannot be read";
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "to a stream" : "to a file");
        test::TempFolder folder;
        test::PictureHost host(picture);
        Conversion conversion(host);
        conversion.SetThreads(6, 1, 1);
        ConversionSettings s;
        s.ImagePath = TextFromPath(folder / "p.bmp");
        Stream stream;
        if (streamed)
            conversion.RunConversion(s, stream);
        else
            conversion.RunConversion(s);
        EXPECT_GT(conversion.CellCount(), 0);
        EXPECT_EQ(ThreadsOnceJoined(threadsBefore), threadsBefore);
    }
}

// White with two interleaved lattices of one-pixel holes, each hole's chords crossing those of
// the holes of the other lattice: one group of crossing chords over the whole picture, whose
// matching takes many portions of work.
Picture TwoLatticesOfHoles(int width, int height)
{
    return test::PictureOf(width, height, [](int x, int y) {
        const bool hole = (x % 6 == 1 && y % 6 == 1) || (x % 6 == 4 && y % 6 == 4);
        return hole ? test::kRed : test::kWhite;
    });
}

// One huge group of crossing chords yields as its matching goes, at the same calls of the host on
// one thread and on many, and a stop at a yield inside the tiling ends the run there with no file
// and no thread left behind, the matching's workers included.
TEST(Threads, YieldInAHugeGroupOfCrossingChordsAsOnOneThread)
{
    const Picture picture = TwoLatticesOfHoles(420, 300);
    ConversionSettings s;
    s.Exact = true;
    const Outcome one = Convert(picture, s, 1);
    // The tiling's yields, where a stop is asked below.
    const auto tiling = std::find(one.calls.begin(), one.calls.end(), "pass TileExact");
    ASSERT_NE(tiling, one.calls.end());
    const auto tilingEnd = std::find_if(tiling + 1, one.calls.end(), [](const std::string &call) {
        return call.starts_with("pass ");
    });
    const auto yieldsBefore = std::count(one.calls.begin(), tiling, "yield");
    const auto tilingYields = std::count(tiling, tilingEnd, "yield");
    ASSERT_GT(tilingYields, 1000);
    for (const int threads : {4, 17}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Outcome many = Convert(picture, s, threads);
        ASSERT_NO_FATAL_FAILURE(ExpectTheSameRun(many, one));
    }

    const int threadsBefore = ThreadsOfProcess();
    // Early in the tiling, within the matching (about the middle of the tiling's yields), and at
    // its last yield.
    for (const auto at : {tilingYields / 10, tilingYields * 4 / 10, tilingYields / 2, tilingYields}) {
        const long long stopAt = yieldsBefore + at;
        std::vector<std::vector<std::string>> calls;
        for (const int threads : {1, 6}) {
            SCOPED_TRACE("stop at ProcessEvents " + std::to_string(stopAt) + ", "
                         + std::to_string(threads) + " threads");
            test::TempFolder folder;
            RecordingHost host;
            host.picture = picture;
            long long asked = 0;
            host.onProcessEvents = [&] { return ++asked < stopAt; };
            Conversion conversion(host, 7);
            conversion.SetThreads(threads, 1, 1);
            ConversionSettings stopped = s;
            stopped.ImagePath = TextFromPath(folder / "p.bmp");
            try {
                conversion.RunConversion(stopped);
                ADD_FAILURE() << "the conversion was not stopped";
            } catch (const ConversionError &error) {
                EXPECT_EQ(error.Kind(), ErrorKind::Cancelled);
            }
            EXPECT_EQ(asked, stopAt);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                    std::filesystem::directory_iterator()),
                      0);
            calls.push_back(host.calls);
        }
        EXPECT_EQ(calls[1], calls[0]);
        if (threadsBefore > 0) {
            // A joined thread has ended, but the system may list it for a moment longer.
            int threadsAfter = ThreadsOfProcess();
            for (int wait = 0; wait < 200 && threadsAfter > threadsBefore; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                threadsAfter = ThreadsOfProcess();
            }
            EXPECT_EQ(threadsAfter, threadsBefore);
        }
    }
}

} // namespace
} // namespace tesselka
