#include "engine/conversion_error.h"
#include "engine/output/output_path.h"
#include "engine/run/conversion.h"
#include "tests/support/html_file.h"
#include "tests/support/html_lines.h"

#include "tests/support/test_pictures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tesselka {
namespace {

namespace fs = std::filesystem;

class HtmlFile : public testing::Test
{
protected:
    // The lines of a picture two pixels high: three table lines, with an empty entry between the
    // first two.
    void SetUp() override
    {
        lines[0] = "<TABLE>";
        lines[2] = "<TR><TD BGCOLOR=#ABCDEF></TD></TR>";
        lines[11] = "</TABLE>";
    }
    // The file pass on its own.
    void Write(const fs::path &path) { bytes = WriteHtmlFile(lines, path, capital); }
    static int FilesIn(const fs::path &where)
    {
        return static_cast<int>(
            std::distance(fs::directory_iterator(where), fs::directory_iterator{}));
    }

    bool capital = true;
    test::TempFolder folder;
    HtmlLines lines{1};
    long long bytes = 0;
};

TEST_F(HtmlFile, WritesTheNonEmptyLinesWithCrLfAndNothingElse)
{
    Write(folder / "t.html");
    EXPECT_EQ(test::ReadFileBytes(folder / "t.html"),
              "<TABLE>\r\n<TR><TD BGCOLOR=#ABCDEF></TD></TR>\r\n</TABLE>\r\n");
    EXPECT_EQ(bytes, 7 + 34 + 8 + 6);
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST_F(HtmlFile, SmallLettersTurnWholeLinesSmall)
{
    capital = false;
    Write(folder / "t.html");
    EXPECT_EQ(test::ReadFileBytes(folder / "t.html"),
              "<table>\r\n<tr><td bgcolor=#abcdef></td></tr>\r\n</table>\r\n");
    EXPECT_EQ(lines[2], "<TR><TD BGCOLOR=#ABCDEF></TD></TR>"); // the lines stay as built
}

// A row of 128 KiB and more goes to the file past the writer's block, on a path of its own: small
// letters must reach it too.
TEST(HtmlFileWriter, WritesAWideRowInSmallLetters)
{
    test::TempFolder folder;
    test::PictureHost host(test::SolidPicture(4000, 2, test::kRed));
    ConversionSettings s;
    s.ImagePath = TextFromPath(folder / "wide.bmp");
    s.NoColspan = true; // every pixel a cell of its own: a row of 172,000 bytes
    s.NoRowspan = true;
    Conversion conversion(host);
    conversion.RunConversion(s);
    const std::string capital = test::ReadFileBytes(folder / "wide.html");
    ASSERT_GE(capital.find("</TR>"), std::size_t{128} << 10);

    s.CapitalLetters = false;
    conversion.RunConversion(s);
    const std::string little = test::ReadFileBytes(folder / "wide.html");
    std::string expected = capital;
    for (char &c : expected)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    EXPECT_TRUE(little == expected) << "the first difference is at byte "
                                    << std::mismatch(little.begin(), little.end(), expected.begin(), expected.end()).first - little.begin();
}

TEST_F(HtmlFile, ReplacesAnExistingFileWholly)
{
    const auto page = folder / "t.html";
    test::WriteFileBytes(page, std::string(100000, 'x'));
    fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Write(page);
    EXPECT_EQ(test::ReadFileBytes(page),
              "<TABLE>\r\n<TR><TD BGCOLOR=#ABCDEF></TD></TR>\r\n</TABLE>\r\n");
    EXPECT_EQ(fs::status(page).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST_F(HtmlFile, KeepsTheOldFileAndLeavesNoTemporaryFileWhenItCannotWrite)
{
    fs::create_directory(folder / "sub");
    fs::create_directory(folder / "page.html");
    // clang-format off
    const struct { const char *name; fs::path target; const char *reason; } cases[] = {
        {"missing folder", folder / "missing" / "t.html", "no such file or directory"},
        {"target is a folder", folder / "page.html", "it is a folder"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Write(c.target);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutputNotWritable);
            EXPECT_EQ(std::string(e.what()),
                      "cannot write " + TextFromPath(c.target) + ": " + c.reason);
        }
        EXPECT_EQ(FilesIn(folder.Path()), 2);
        EXPECT_EQ(FilesIn(folder / "page.html"), 0);
    }
}

// The temporary file's name is the target's with 15 bytes more; a target name near the file
// system's 255-byte limit must still be writable.
TEST_F(HtmlFile, WritesATargetWithALongName)
{
    std::string wide = "x"; // then 81 three-byte characters: a cut at 200 bytes falls inside one
    for (int i = 0; i < 81; ++i)
        wide += "写";
    for (const std::string &stem : {std::string(245, 'p'), wide}) {
        SCOPED_TRACE(stem.size());
        const auto target = folder / (stem + ".html");
        ASSERT_LE(TextFromPath(target.filename()).size(), 255u);
        Write(target);
        EXPECT_EQ(test::ReadFileBytes(target).substr(0, 7), "<TABLE>");
        EXPECT_EQ(FilesIn(folder.Path()), 1);
        fs::remove(target);
    }
}

// A link is followed and stays a link; a target that is not a regular file is refused.
TEST_F(HtmlFile, UpdatesTheFileALinkNamesAndRefusesSpecialFiles)
{
    const auto real = folder / "real.html";
    const auto link = folder / "link.html";
    test::WriteFileBytes(real, "old");
    fs::create_symlink(real, link);
    Write(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFileBytes(real).substr(0, 7), "<TABLE>");

    const auto fifo = folder / "pipe.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        Write(fifo);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot write " + TextFromPath(fifo) + ": it is not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(FilesIn(folder.Path()), 3);
}

TEST_F(HtmlFile, KeepsTheOldFileInAFolderWithoutWriteRight)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    const auto locked = folder / "locked";
    fs::create_directory(locked);
    test::WriteFileBytes(locked / "t.html", "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Write(locked / "t.html"), ConversionError);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(test::ReadFileBytes(locked / "t.html"), "old");
    EXPECT_EQ(FilesIn(locked), 1);
}

} // namespace
} // namespace tesselka
