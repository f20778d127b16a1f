// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Damaged pictures: cut or flipped anywhere, refused in one line or converted.

#include "cli/cli_options.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/end_to_end.h"
#include "tests/cli/usage_error_cases.h"
#include "tests/support/saved_png.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

// --- Damaged pictures ---------------------------------------------------------------------------

// Lines of `text`, each of which must name one of `pictures`: every picture gets exactly one line
// on one of the two streams, so a picture that crashed the program or printed twice shows.
std::map<std::string, std::string> LinesByPicture(const std::string &text,
                                                  const std::string &prefix,
                                                  const std::vector<std::string> &pictures)
{
    std::map<std::string, std::string> byPicture;
    for (const std::string &line : Lines(text)) {
        bool named = false;
        for (const std::string &picture : pictures) {
            if (line.starts_with(prefix + picture + (prefix.empty() ? " -> " : ": "))) {
                EXPECT_TRUE(byPicture.emplace(picture, line).second) << "twice: " << line;
                named = true;
            }
        }
        EXPECT_TRUE(named) << "a line that names no picture: " << line;
    }
    return byPicture;
}

struct DamageCase
{
    const char *name;
    const char *fixture;
    // Cuts that leave all that the run reads: the end of a GIF after its first image.
    std::size_t wholeFrom;
};

// clang-format off
const DamageCase kDamages[] = {
    {"Bmp",          "3x2.bmp",          75}, // all but the last row's padding, which browsers do without
    {"Gif",          "3x2.gif",          47}, // all but the trailer
    {"GifAnimated",  "animated.gif",     70}, // the first frame and its terminator
    {"Jpeg",         "grey-blocks.jpg",  0},
    {"JpegExif",     "exif-rotated.jpg", 0},
    {"Png",          "alpha.png",        0},
};
// clang-format on

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

class DamagedPictures : public testing::TestWithParam<DamageCase>
{ };

// The fixture with each of its bytes inverted in turn, one copy per byte in `folder`; their names.
std::vector<std::string> WriteFlippedCopies(const DamageCase &c, const TempFolder &folder)
{
    const std::size_t size = ReadFileBytes(FixturePath(c.fixture)).size();
    const std::string extension = fs::path(c.fixture).extension().string();
    std::vector<std::string> pictures;
    for (std::size_t at = 0; at < size; ++at) {
        const std::string name = "flip-" + std::to_string(at) + extension;
        WriteFileBytes(folder.Path() / name, FlippedBytes(c.fixture, at));
        pictures.push_back(name);
    }
    return pictures;
}

// Cut at every length: each is refused with a line of its own naming it, its older table is kept,
// and the batch goes on to the end, where the whole picture still converts.
TEST_P(DamagedPictures, CutAnywhereAreRefusedOneByOne)
{
    const DamageCase &c = GetParam();
    TempFolder folder;
    const std::string whole = ReadFileBytes(FixturePath(c.fixture));
    const std::string extension = fs::path(c.fixture).extension().string();
    std::vector<std::string> cut;
    std::vector<std::string> args;
    for (std::size_t size = 1; size < (c.wholeFrom ? c.wholeFrom : whole.size()); ++size) {
        const std::string name = "cut-" + std::to_string(size) + extension;
        WriteFileBytes(folder.Path() / name, whole.substr(0, size));
        WriteFileBytes(folder.Path() / ("cut-" + std::to_string(size) + ".html"), "older\r\n");
        cut.push_back(name);
        args.push_back(name);
    }
    folder.CopyFixture(c.fixture, "whole" + extension);
    args.push_back("whole" + extension);
    const auto before = Snapshot(folder.Path());

    const CliResult run = RunCli(args, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    const auto failures = LinesByPicture(run.err, "tesselka-cli: ", cut);
    EXPECT_EQ(failures.size(), cut.size());
    for (const auto &[picture, line] : failures)
        EXPECT_THAT(line,
                    testing::StartsWith("tesselka-cli: " + picture + ": cannot read picture: "));
    EXPECT_THAT(run.out, testing::StartsWith("whole" + extension + " -> whole.html: "));
    auto after = Snapshot(folder.Path());
    EXPECT_EQ(after.erase("whole.html"), 1u);
    EXPECT_EQ(after, before);
}

// Every byte inverted in turn, header and data alike, converted several at once: each picture
// either converts or is refused, in one line either way, and only a converted one gets a table.
TEST_P(DamagedPictures, FlippedAnywhereConvertOrAreRefusedInOneLine)
{
    const DamageCase &c = GetParam();
    TempFolder folder;
    const std::vector<std::string> pictures = WriteFlippedCopies(c, folder);
    std::vector<std::string> args = {"-j", "4"};
    args.insert(args.end(), pictures.begin(), pictures.end());

    const CliResult run = RunCli(args, folder.Path());

    const auto converted = LinesByPicture(run.out, "", pictures);
    const auto refused = LinesByPicture(run.err, "tesselka-cli: ", pictures);
    EXPECT_EQ(converted.size() + refused.size(), pictures.size());
    EXPECT_EQ(run.exitCode, refused.empty() ? 0 : 1);
    EXPECT_FALSE(refused.empty()) << "no flipped byte was noticed";
    for (const std::string &picture : pictures) {
        const fs::path table = folder.Path() / fs::path(picture).replace_extension(".html");
        EXPECT_EQ(fs::exists(table), converted.contains(picture)) << picture;
    }
    for (const auto &entry : fs::directory_iterator(folder.Path()))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

// The transparency options change no answer to a damaged picture: every byte flipped, the same
// pictures are refused with the same lines, and the same ones convert.
TEST_P(DamagedPictures, AnswerAsBeforeWithTheTransparencyOptions)
{
    const DamageCase &c = GetParam();
    TempFolder folder;
    const std::vector<std::string> pictures = WriteFlippedCopies(c, folder);
    const auto answers = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-j", "4"});
        args.insert(args.end(), pictures.begin(), pictures.end());
        const CliResult run = RunCli(args, folder.Path());
        return std::make_pair(LinesByPicture(run.err, "tesselka-cli: ", pictures),
                              LinesByPicture(run.out, "", pictures).size());
    };
    const auto before = answers({});
    const auto with
        = answers({"--transparent", "--transparent-color", "FFFFFF", "--background", "#000000"});
    EXPECT_FALSE(before.first.empty()) << "no flipped byte was noticed";
    EXPECT_EQ(with.first, before.first);
    EXPECT_EQ(with.second, before.second);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedPictures, testing::ValuesIn(kDamages),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
