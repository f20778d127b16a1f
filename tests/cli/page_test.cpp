// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// --page: a whole HTML5 document around the table.

#include "tests/cli/cli_process.h"
#include "tests/cli/end_to_end.h"
#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

namespace fs = std::filesystem;

// The document's lines before the table, as a browser needs them to draw it exactly: standards
// mode, UTF-8, the title, no margin, cells whose content cannot make them taller.
std::string Head(const std::string &title, const std::string &background = {})
{
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" + title
        + "</title>\r\n<style>body{margin:0" + (background.empty() ? "" : ";background:" + background)
        + "}td{line-height:0;font-size:0}</style>\r\n</head>\r\n<body>\r\n";
}

const std::string kTail = "</body>\r\n</html>\r\n";

// In every mode the document holds the very table the run writes without --page, byte for byte,
// to standard output and to a file alike; the summary counts the document's bytes.
TEST(Page, HoldsTheTableOfEveryModeByteForByte)
{
    struct Case
    {
        const char *picture;
        std::vector<std::string> options;
        std::string background; // the page's colour: --background, with transparent cells only
    };
    // clang-format off
    const Case cases[] = {
        {"priority.bmp", {},                                                   {}},
        {"priority.bmp", {"--exact"},                                          {}},
        {"3x2.bmp",      {"--letters", "little", "--quotes", "--netscape"},    {}},
        {"3x2.bmp",      {"--no-cell-size", "--width", "2", "--height", "5"},  {}},
        {"3x2.bmp",      {"--no-colspan", "--priority", "rowspan"},            {}},
        {"alpha.png",    {"--transparent", "--background", "1e1E1e"},          "#1E1E1E"},
        {"alpha.png",    {"--transparent", "--exact"},                         "#FFFFFF"},
        {"3x2.bmp",      {"--transparent-color", "#FF0000", "--background", "000080"}, "#000080"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + testing::PrintToString(c.options));
        TempFolder folder;
        folder.CopyFixture(c.picture, "pic.x");
        std::vector<std::string> bare = c.options;
        bare.insert(bare.end(), {"-o", "-", "pic.x"});
        const CliResult table = RunCli(bare, folder.Path());
        ASSERT_EQ(table.exitCode, 0) << table.err;
        const std::string expected = Head("pic.x", c.background) + table.out + kTail;

        std::vector<std::string> page = c.options;
        page.insert(page.begin(), "--page");
        page.insert(page.end(), {"-o", "-", "pic.x"});
        const CliResult toStdout = RunCli(page, folder.Path());
        EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
        EXPECT_EQ(toStdout.out, expected);

        page.erase(page.end() - 3, page.end() - 1); // beside the picture: pic.html
        const CliResult toFile = RunCli(page, folder.Path());
        EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
        EXPECT_EQ(ReadFileBytes(folder / "pic.html"), expected);
        EXPECT_THAT(toFile.out, testing::EndsWith(", " + std::to_string(expected.size()) + " bytes\n"));
    }
}

// Within a byte budget the document counts: the whole file stays within --max-bytes.
TEST(Page, CountsItsDocumentInTheByteBudget)
{
    TempFolder folder;
    folder.CopyFixture("priority.bmp", "pic.bmp");
    for (const char *budget : {"300", "400", "100000"}) {
        SCOPED_TRACE(budget);
        const CliResult run = RunCli({"--page", "--max-bytes", budget, "pic.bmp"}, folder.Path());
        if (run.exitCode == 0) {
            EXPECT_LE(ReadFileBytes(folder / "pic.html").size(), std::stoul(budget));
            EXPECT_THAT(ReadFileBytes(folder / "pic.html"), testing::StartsWith(Head("pic.bmp")));
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.err;
        }
    }
}

// The title: the picture's file name without its folders, or --title, escaped either way; a
// picture on standard input has no name, and its page says where it came from.
TEST(Page, TitlesThePageAfterThePictureOrTheTitleGiven)
{
    TempFolder folder;
    folder.CopyFixture("3x2.bmp", "sub/Tom & Jerry.bmp");
    const CliResult named = RunCli({"--page", "-o", "-", "sub/Tom & Jerry.bmp"}, folder.Path());
    EXPECT_THAT(named.out, testing::StartsWith(Head("Tom &amp; Jerry.bmp")));

    const CliResult titled
        = RunCli({"--page", "--title", "<My> \xC3\xBC", "-o", "-", "sub/Tom & Jerry.bmp"}, folder.Path());
    EXPECT_THAT(titled.out, testing::StartsWith(Head("&lt;My&gt; &#xFC;")));

    ChildSetup setup;
    const int picture = open((folder / "sub/Tom & Jerry.bmp").c_str(), O_RDONLY);
    setup.input = picture;
    const CliResult piped = RunCli({"--page", "-"}, folder.Path(), StderrTo::Pipe, setup);
    close(picture);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_THAT(piped.out, testing::StartsWith(Head("standard input")));
    EXPECT_THAT(piped.out, testing::EndsWith("</TABLE>\r\n" + kTail));
}

} // namespace
} // namespace tesselka::test
