// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Names that are bytes.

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

// --- Names that are bytes -----------------------------------------------------------------------

// A name is bytes: the table goes to the file of exactly that name, and the line that names it
// shows every byte escaped, still one line.
TEST(Names, ReachTheFileAsBytesAndAreEscapedInTheirLine)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp");
    folder.CopyFixture("3x2.bmp", "new\nline.bmp");
    const std::size_t bytes = ReadFileBytes(FixturePath("3x2.html")).size();
    struct Case
    {
        std::vector<std::string> args;
        std::string page; // the file written
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"-o", "page\xff\xfe.html", "3x2.bmp"}, "page\xff\xfe.html",
         Summary("3x2.bmp", "page\\xff\\xfe.html", 4, bytes), ""},
        {{"-o", "tab\t\x1b[1m.html", "3x2.bmp"}, "tab\t\x1b[1m.html",
         Summary("3x2.bmp", "tab\\t\\x1b[1m.html", 4, bytes), ""},
        {{"new\nline.bmp"}, "new\nline.html", Summary("new\\nline.bmp", "new\\nline.html", 4, bytes),
         ""},
        {{"-o", "nowhere\n/t.html", "3x2.bmp"}, "",
         "", "tesselka-cli: 3x2.bmp: cannot write nowhere\\n/t.html: no such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliResult run = RunCli(c.args, folder.Path());
        EXPECT_EQ(run.exitCode, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        if (!c.page.empty()) {
            EXPECT_EQ(ReadFileBytes(folder.Path() / fs::path(c.page)), ReadFileBytes(FixturePath("3x2.html")));
            fs::remove(folder.Path() / fs::path(c.page));
        }
    }
    EXPECT_THAT(Snapshot(folder.Path()), testing::UnorderedElementsAre(testing::Key("3x2.bmp"),
                                                                       testing::Key("new\nline.bmp")));
}

// A picture's name that is not UTF-8 opens the file of exactly those bytes. Decoded to text on
// the way, "bad\xff\xfe.bmp" was "no such file", and where "bad\uFFFD\uFFFD.bmp" (the bytes
// EF BF BD twice) existed, that other picture was converted under the first name.
TEST(Names, OfPicturesOpenTheFileOfTheirBytes)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "bad\xff\xfe.bmp");
    folder.CopyFixture("priority.bmp", "bad\xef\xbf\xbd\xef\xbf\xbd.bmp");

    const CliResult run = RunCli({"bad\xff\xfe.bmp"}, folder.Path());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, SummaryFor("bad\\xff\\xfe.bmp", "bad\\xff\\xfe.html", 4, "3x2.html"));
    EXPECT_EQ(ReadFileBytes(folder.Path() / "bad\xff\xfe.html"), ReadFileBytes(FixturePath("3x2.html")));
    EXPECT_FALSE(fs::exists(folder.Path() / "bad\xef\xbf\xbd\xef\xbf\xbd.html"));
}

} // namespace
} // namespace tesselka::test
