// tesselka-cli end to end, run as a script runs it, on the fixture pictures of tests/data.
// Failures, permissions included: one line each, and the folder left as it was.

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

// --- Failures -----------------------------------------------------------------------------------

struct FailureCase
{
    // Ends the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores, as GoogleTest asks of parameter names.
    const char *name;
    // Runs before the first snapshot, so what it makes counts as the state to be kept. Being a
    // plain function pointer, it takes only lambdas without captures: a case has to build
    // everything from `folder`.
    void (*prepare)(const TempFolder &folder);
    // Relative names here mean files in the scratch folder, which is handed to RunCli with them.
    std::vector<std::string> args;
    // Being only a prefix, it can leave out a long or variable rest: the 4200-letter paths are
    // matched by their first eight letters, and some cases stop after "cannot read picture: ".
    const char *message; // the one line on stderr starts with this
};

// Makes a damaged picture from a good one by keeping its first `bytes` bytes; the fixture itself
// is only read. The count decides which part is hit: 30 bytes of 3x2.bmp end inside its header, 70
// end among its pixel rows.
void CutCopy(const TempFolder &folder, const char *fixture, const char *name, std::size_t bytes)
{
    // substr stops at the end of the data without an error, so a count at or above the fixture's
    // size would copy the whole picture and the case would no longer test a cut.
    WriteFileBytes(folder.Path() / name, ReadFileBytes(FixturePath(fixture)).substr(0, bytes));
}

// clang-format off
const FailureCase kFailures[] = {
    {"Missing",             [](const TempFolder &) {}, {"missing.bmp"},
        "tesselka-cli: missing.bmp: cannot read picture: no such file"},
    {"EmptyPath",           [](const TempFolder &) {}, {""},
        "tesselka-cli: : cannot read picture: no such file"},
    {"Folder",              [](const TempFolder &f) { fs::create_directory(f.Path() / "folder.bmp"); }, {"folder.bmp"},
        "tesselka-cli: folder.bmp: cannot read picture: it is a folder"},
    {"PictureLinkLoop",     [](const TempFolder &f) { fs::create_symlink("loop.bmp", f.Path() / "loop.bmp"); }, {"loop.bmp"},
        "tesselka-cli: loop.bmp: cannot read picture: too many levels of symbolic links"},
    {"PicturePathTooLong",  [](const TempFolder &) {}, {std::string(4200, 'x') + ".bmp"},
        "tesselka-cli: xxxxxxxx"},
    {"TextNamedBmp",        [](const TempFolder &f) { WriteFileBytes(f.Path() / "notes.bmp", "not a picture\n"); }, {"notes.bmp"},
        "tesselka-cli: notes.bmp: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"},
    {"OlderTableKept",      [](const TempFolder &f) {
                                WriteFileBytes(f.Path() / "notes.bmp", "not a picture\n");
                                // This is the path where the table of notes.bmp would go. The
                                // second snapshot shows that a picture that cannot be read costs
                                // nobody the table made earlier.
                                WriteFileBytes(f.Path() / "notes.html", "the older table\r\n"); }, {"notes.bmp"},
        "tesselka-cli: notes.bmp: cannot read picture: not a BMP, GIF, JPEG, PNG or WebP picture"},
    {"BmpCutInPixels",      [](const TempFolder &f) { CutCopy(f, "3x2.bmp", "cut.bmp", 70); }, {"cut.bmp"},
        "tesselka-cli: cut.bmp: cannot read picture: the BMP data is damaged or incomplete (the file ends before its last row)"},
    {"BmpCutInHeader",      [](const TempFolder &f) { CutCopy(f, "3x2.bmp", "cut.bmp", 30); }, {"cut.bmp"},
        "tesselka-cli: cut.bmp: cannot read picture: "},
    {"GifCut",              [](const TempFolder &f) { CutCopy(f, "3x2.gif", "cut.gif", 30); }, {"cut.gif"},
        "tesselka-cli: cut.gif: cannot read picture: the GIF data is damaged or incomplete"},
    {"GifCutInItsData",     [](const TempFolder &f) { CutCopy(f, "3x2.gif", "cut.gif", 45); }, {"cut.gif"},
        "tesselka-cli: cut.gif: cannot read picture: the GIF data is damaged or incomplete (the file ends before its first image is complete)"},
    {"JpegCutInItsScan",    [](const TempFolder &f) { CutCopy(f, "grey-blocks.jpg", "cut.jpg", 149); }, {"cut.jpg"},
        "tesselka-cli: cut.jpg: cannot read picture: the JPEG data is damaged or incomplete (the file ends before its end marker)"},
    {"JpegDataFlipped",     [](const TempFolder &f) { WriteFileBytes(f.Path() / "bad.jpg", FlippedBytes("grey-blocks.jpg", 150)); }, {"bad.jpg"},
        "tesselka-cli: bad.jpg: cannot read picture: the JPEG data is damaged or incomplete (Corrupt JPEG data: bad Huffman code)"},
    {"JpegCutInItsHeader",  [](const TempFolder &f) { CutCopy(f, "grey-blocks.jpg", "cut.jpg", 30); }, {"cut.jpg"},
        "tesselka-cli: cut.jpg: cannot read picture: the JPEG data is damaged or incomplete"},
    {"PngCut",              [](const TempFolder &f) { CutCopy(f, "alpha.png", "cut.png", 50); }, {"cut.png"},
        "tesselka-cli: cut.png: cannot read picture: the PNG data is damaged or incomplete (the file ends before its IEND chunk)"},
    {"PngChecksumWrong",    [](const TempFolder &f) { WriteFileBytes(f.Path() / "bad.png", FlippedBytes("alpha.png", 45)); }, {"bad.png"},
        "tesselka-cli: bad.png: cannot read picture: the PNG data is damaged or incomplete (a chunk's checksum is wrong)"},
    {"EmptyFile",           [](const TempFolder &f) { WriteFileBytes(f.Path() / "empty.bmp", ""); }, {"empty.bmp"},
        "tesselka-cli: empty.bmp: cannot read picture: the file is empty"},
    {"OneColumnTooWide",    [](const TempFolder &f) { f.CopyFixture("wide-32769.png"); }, {"wide-32769.png"},
        "tesselka-cli: wide-32769.png: picture is 32769 pixels wide; at most 32768 are supported"},
    {"BmpHeaderClaimsHuge", [](const TempFolder &f) { f.CopyFixture("huge.bmp"); }, {"huge.bmp"},
        "tesselka-cli: huge.bmp: picture is 65535 pixels wide; at most 32768 are supported"},
    {"GifHeaderClaimsHuge", [](const TempFolder &f) { f.CopyFixture("huge.gif"); }, {"huge.gif"},
        "tesselka-cli: huge.gif: picture is 65535 pixels wide; at most 32768 are supported"},
    {"BmpHeaderClaimsTall", [](const TempFolder &f) { f.CopyFixture("tall-huge.bmp"); }, {"tall-huge.bmp"},
        "tesselka-cli: tall-huge.bmp: picture is 20000 x 65535 pixels, 5000 MB decoded; at most 2048 MB are supported"},
    {"GifHeaderClaimsTall", [](const TempFolder &f) { f.CopyFixture("tall-huge.gif"); }, {"tall-huge.gif"},
        "tesselka-cli: tall-huge.gif: picture is 20000 x 65535 pixels; at most 268435455 are supported in a GIF"},
    {"TooWide",             [](const TempFolder &f) { f.CopyFixture("too-wide.png"); }, {"too-wide.png"},
        "tesselka-cli: too-wide.png: picture is 40000 pixels wide; at most 32768 are supported"},
    {"TooLarge",            [](const TempFolder &f) { f.CopyFixture("too-large.png"); }, {"too-large.png"},
        "tesselka-cli: too-large.png: picture is 30000 x 30000 pixels, 3434 MB decoded; at most 2048 MB are supported"},
    {"OutputFolderMissing", [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, {"-o", "nowhere/t.html", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write nowhere/t.html: "},
    {"OutputIsAFolder",     [](const TempFolder &f) {
                                f.CopyFixture("3x2.bmp");
                                // Without -o the table of 3x2.bmp goes to 3x2.html, so a folder of
                                // that name blocks the default path.
                                fs::create_directory(f.Path() / "3x2.html"); }, {"3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write 3x2.html: it is a folder"},
    {"OutputOptionIsAFolder", [](const TempFolder &f) {
                                f.CopyFixture("3x2.bmp");
                                // A folder given to -o is refused; it is not taken as the place to
                                // put 3x2.html in.
                                fs::create_directory(f.Path() / "out"); }, {"-o", "out", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write out: it is a folder"},
    {"OutputLinkLoop",      [](const TempFolder &f) {
                                f.CopyFixture("3x2.bmp");
                                // The target is resolved from the link's own folder, so the link
                                // names itself and following it never reaches a file.
                                fs::create_symlink("loop.html", f.Path() / "loop.html"); }, {"-o", "loop.html", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write loop.html: too many levels of symbolic links"},
    {"OutputPathTooLong",   [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, {"-o", std::string(4200, 'x'), "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write xxxxxxxx"},
    {"PictureNamedHtml",    [](const TempFolder &f) { f.CopyFixture("3x2.bmp", "x.html"); }, {"x.html"},
        "tesselka-cli: x.html: the HTML file x.html would replace the picture itself"},
    {"OutputIsThePicture",  [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, {"-o", "./3x2.bmp", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: the HTML file ./3x2.bmp would replace the picture itself"},
};
// clang-format on

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class Failures : public testing::TestWithParam<FailureCase>
{ };

// Each case prepares a folder, records it, runs the program once and compares: exit code, stdout,
// the single stderr line, and last the folder's content against the record.
TEST_P(Failures, SayWhyInOneLineAndLeaveTheFolderAsItWas)
{
    const FailureCase &c = GetParam();
    TempFolder folder;
    c.prepare(folder);
    // Has to come after prepare and before the run: earlier, the prepared files would show up as
    // changes; later, the program's own changes would be missed.
    const auto before = Snapshot(folder.Path());

    const CliResult run = RunCli(c.args, folder.Path());

    EXPECT_EQ(run.exitCode, 1);
    // Converted pictures are reported on stdout, and no case here converts one.
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // An ASSERT, because lines[0] below would read past the end of an empty vector.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_THAT(lines[0], testing::StartsWith(c.message));
    EXPECT_GT(lines[0].size(), std::string_view(c.message).size() - 1) << "no reason given";
    EXPECT_EQ(run.err.back(), '\n');
    // Every file as it was, older tables included, and no temporary file left.
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

// The lambda gives readable names in place of numbers, such as
// Pictures/Failures.SayWhyInOneLineAndLeaveTheFolderAsItWas/Missing.
INSTANTIATE_TEST_SUITE_P(Pictures, Failures, testing::ValuesIn(kFailures),
                         [](const auto &row) { return std::string(row.param.name); });

// Permissions bind everyone but root, and the tests may run as root: then the program runs as
// "nobody", which needs the scratch folder open to it and the program itself reachable.
class AnotherUser
{
public:
    static constexpr int kNobody = 65534;

    // Why the program cannot run as nobody on `folder`, or empty when nothing is in the way (or
    // the test does not run as root and needs no other user).
    static std::string Obstacle(const TempFolder &folder)
    {
        // The effective user is the one whose rights count for files. Anyone but root is already
        // bound by the permissions the test sets.
        if (geteuid() != 0)
            return {};
        // The scratch folder itself is not checked, only the folders above it, because Setup opens
        // it to others later.
        for (const fs::path &start : {fs::path(TESSELKA_CLI_PATH), folder.Path().parent_path()}) {
            // Climbs from the path to just below the root: for /tmp/a it looks at /tmp/a, then
            // /tmp, and stops at /.
            for (fs::path at = start; at != at.root_path(); at = at.parent_path()) {
                std::error_code ec;
                // On a folder this bit is the right to pass through, on the program the right to
                // run it. Mode 0700 lacks it, so one such folder on the way is enough to give up.
                if ((fs::status(at, ec).permissions() & fs::perms::others_exec) == fs::perms::none)
                    return "nobody cannot reach " + at.string();
            }
        }
        return {};
    }
    // Call it before RunCli and pass on the result. For root it also changes the scratch folder's
    // mode; for others it changes nothing and returns the defaults.
    static ChildSetup Setup(const TempFolder &folder)
    {
        if (geteuid() != 0)
            return {};
        // Adds to the mode instead of replacing it, so 0700 becomes 0705 and the owner keeps full
        // access. Only the folder itself is changed, not what lies in it, so a locked entry stays
        // locked.
        fs::permissions(folder.Path(), fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        return {.fileSizeLimit = -1, .user = kNobody};
    }
};

// Unlike FailureCase it has no prepare step: all cases share one set of files and differ in which
// of them is locked.
struct PermissionCase
{
    const char *name;
    // Must name something the test body has created by then, as fs::permissions throws on a path
    // that does not exist.
    const char *locked; // in the folder: made unreadable (a file) or unwritable (a folder)
    std::vector<std::string> args;
    const char *message; // the whole of stderr
};

// clang-format off
const PermissionCase kPermissions[] = {
    {"PictureUnreadable",   "locked.bmp", {"locked.bmp"},
        "tesselka-cli: locked.bmp: cannot read picture: permission denied\n"},
    {"OutputFolderLocked",  "out",        {"-o", "out/t.html", "3x2.bmp"},
        "tesselka-cli: 3x2.bmp: cannot write out/t.html: permission denied\n"},
    {"PictureFolderLocked", "pictures",   {"pictures/3x2.bmp"},
        "tesselka-cli: pictures/3x2.bmp: cannot write pictures/3x2.html: permission denied\n"},
};
// clang-format on

void PrintTo(const PermissionCase &c, std::ostream *out)
{
    *out << c.name;
}

class Permissions : public testing::TestWithParam<PermissionCase>
{ };

// Builds the files, records them, locks one path, runs the program, unlocks the path and compares
// with the record.
TEST_P(Permissions, AreReportedAndNothingIsWritten)
{
    const PermissionCase &c = GetParam();
    TempFolder folder;
    // A skip, not a failure: folders closed to other users belong to the machine and say nothing
    // about the program.
    if (const std::string obstacle = AnotherUser::Obstacle(folder); !obstacle.empty())
        GTEST_SKIP() << obstacle;
    folder.CopyFixture("3x2.bmp");
    // A separate copy to lock, so that 3x2.bmp stays readable for the case that fails on its
    // output.
    folder.CopyFixture("3x2.bmp", "locked.bmp");
    folder.CopyFixture("3x2.bmp", "pictures/3x2.bmp");
    fs::create_directory(folder.Path() / "out");
    // Only the folder gets locked, not this file. When the test runs as an ordinary user, writing
    // straight into t.html would still work, so the case expects a refusal even where an older
    // table could be overwritten.
    WriteFileBytes(folder.Path() / "out/t.html", "the older table\r\n");
    // Taken before the lock, while every file can still be read.
    const auto before = Snapshot(folder.Path());
    const fs::path locked = folder.Path() / c.locked;
    // Kept to undo the lock after the run.
    const fs::perms open = fs::status(locked).permissions();
    // A folder that can be listed and entered but not written; a file that cannot be read.
    fs::permissions(locked,
                    fs::is_directory(locked) ? fs::perms::owner_read | fs::perms::owner_exec
                            | fs::perms::others_read | fs::perms::others_exec
                                             : fs::perms::none);
    const ChildSetup setup = AnotherUser::Setup(folder);

    const CliResult run = RunCli(c.args, folder.Path(), StderrTo::Pipe, setup);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
    // Must precede the second snapshot, which could not read a locked picture as an ordinary user.
    // The checks above are EXPECTs, so a failed one does not return before the lock is undone.
    fs::permissions(locked, open);
    EXPECT_EQ(Snapshot(folder.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, Permissions, testing::ValuesIn(kPermissions),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
