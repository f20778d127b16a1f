// The file that replaces a page: what a killed or stopped process leaves, names as bytes, links.

#include "engine/conversion_error.h"
#include "engine/output/output_path.h"
#include "engine/output/replacing_file.h"

#include "tests/support/test_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace tesselka {
namespace {

namespace fs = std::filesystem;

// The names in `folder`, as bytes.
std::set<std::string> Names(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

// Runs `body` in a child process that then ends with _exit, as a killed process ends: no
// destructor runs, no file is closed by the program. Returns true when the child got that far.
template<typename Body>
bool InAChildThatDies(Body body)
{
    const pid_t child = fork();
    if (child == 0) {
        try {
            body();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReplacingFile, WhileWritingTheFolderShowsNoNewNameAndAKillLeavesNothing)
{
    test::TempFolder folder;
    test::WriteFileBytes(folder / "t.html", "old");
    {
        ReplacingFile file(folder / "t.html");
        if (!file.IsUnnamed())
            GTEST_SKIP() << "the file system of the test folder makes no unnamed files";
        file.Write("new");
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"t.html"});
        file.Commit();
    }
    EXPECT_EQ(test::ReadFileBytes(folder / "t.html"), "new");

    for (const char *target : {"t.html", "fresh.html"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(InAChildThatDies([&] {
            ReplacingFile file(folder / target);
            file.Write(std::string(100000, 'x'));
        }));
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"t.html"});
        EXPECT_EQ(test::ReadFileBytes(folder / "t.html"), "new");
    }
}

// Where no unnamed file can be made, the hidden one is removed by the exit of a second stop
// signal; without that call a killed process leaves it, which is what the first child shows.
TEST(ReplacingFile, AHiddenTemporaryFileIsRemovedBeforeAnExit)
{
    test::TempFolder folder;
    test::WriteFileBytes(folder / "t.html", "old");
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed before the exit" : "killed");
        ASSERT_TRUE(InAChildThatDies([&] {
            ReplacingFile file(folder / "t.html", ReplacingFile::Temporary::Hidden);
            file.Write("new");
            if (file.IsUnnamed() || Names(folder.Path()).size() != 2)
                _exit(3);
            if (removed)
                RemoveTemporaryFilesBeforeExit();
            _exit(0);
        }));
        const std::set<std::string> left = Names(folder.Path());
        EXPECT_EQ(left.size(), removed ? 1u : 2u);
        EXPECT_EQ(test::ReadFileBytes(folder / "t.html"), "old");
        for (const std::string &name : left)
            if (name != "t.html")
                fs::remove(folder / name);
    }

    // Committed, the hidden file becomes the page.
    ReplacingFile file(folder / "t.html", ReplacingFile::Temporary::Hidden);
    file.Write("new");
    file.Commit();
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"t.html"});
    EXPECT_EQ(test::ReadFileBytes(folder / "t.html"), "new");
}

TEST(ReplacingFile, WritesUnderANameThatIsNotUtf8)
{
    test::TempFolder folder;
    for (const auto temporary : {ReplacingFile::Temporary::Unnamed, ReplacingFile::Temporary::Hidden}) {
        const std::string name = "bad\xff\xfe.html";
        ReplacingFile file(folder.Path() / PathFromText(name), temporary);
        file.Write("page");
        file.Commit();
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{name});
        EXPECT_EQ(test::ReadFileBytes(folder.Path() / PathFromText(name)), "page");
        fs::remove(folder.Path() / PathFromText(name));
    }
}

// A link is followed to the file it names, also when that file is not there yet, and stays a
// link; a loop of links is refused with its reason and changes nothing.
TEST(ReplacingFile, FollowsLinksAlsoDanglingOnesAndRefusesALoop)
{
    test::TempFolder folder;
    fs::create_directory(folder / "pages");
    // clang-format off
    const struct { const char *name; const char *link; const char *to; const char *written; } cases[] = {
        {"dangling",          "a.html", "pages/a.html", "pages/a.html"},
        {"dangling relative", "pages/b.html", "../b-real.html", "b-real.html"},
        {"chain",             "c.html", "a.html", "pages/a.html"},
        {"resolving",         "d.html", "pages/a.html", "pages/a.html"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_symlink(c.to, folder / c.link);
        for (const auto temporary : {ReplacingFile::Temporary::Unnamed, ReplacingFile::Temporary::Hidden}) {
            ReplacingFile file(folder / c.link, temporary);
            file.Write(c.name);
            file.Commit();
            EXPECT_TRUE(fs::is_symlink(folder / c.link));
            EXPECT_EQ(test::ReadFileBytes(folder / c.written), c.name);
        }
    }

    fs::create_symlink("loop-b.html", folder / "loop-a.html");
    fs::create_symlink("loop-a.html", folder / "loop-b.html");
    const std::set<std::string> before = Names(folder.Path());
    for (const char *loop : {"loop-a.html", "loop-b.html"}) {
        try {
            ReplacingFile file(folder / loop);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError &e) {
            EXPECT_EQ(e.Kind(), ErrorKind::OutputNotWritable);
            EXPECT_EQ(std::string(e.what()), "cannot write " + TextFromPath(folder / loop)
                                                 + ": too many levels of symbolic links");
        }
    }
    EXPECT_EQ(Names(folder.Path()), before);
    EXPECT_TRUE(fs::is_symlink(folder / "loop-a.html"));
}

} // namespace
} // namespace tesselka
