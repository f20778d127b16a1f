// Reading the picture file: what is refused before anything is read (no regular file, larger
// than any picture), the reasons for paths that cannot be opened, and names that are bytes.

#include "picture/picture_file.h"

#include "engine/conversion_error.h"

#include "picture/picture_loader.h"
#include "tests/support/decoded_picture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tesselka::test {
namespace {

std::string AsText(const PictureBytes &bytes)
{
    return {reinterpret_cast<const char *>(bytes.View().data()), bytes.Size()};
}

namespace fs = std::filesystem;

struct FileCase
{
    const char *name;
    void (*prepare)(const TempFolder &folder);
    std::string path; // relative to the folder, or absolute
    ErrorKind kind;
    const char *message;
};

// clang-format off
const FileCase kFileCases[] = {
    {"Missing",        [](const TempFolder &) {}, "missing.bmp", ErrorKind::PictureMissing,
        "cannot read picture: no such file"},
    {"UnderAFile",     [](const TempFolder &f) { f.CopyFixture("3x2.bmp"); }, "3x2.bmp/x.bmp", ErrorKind::PictureMissing,
        "cannot read picture: no such file"},
    {"Folder",         [](const TempFolder &f) { fs::create_directory(f / "folder.bmp"); }, "folder.bmp", ErrorKind::PictureMissing,
        "cannot read picture: it is a folder"},
    // Opening a FIFO for reading waits for a writer; there is none.
    {"FifoWithoutWriter", [](const TempFolder &f) { ASSERT_EQ(mkfifo((f / "pipe.bmp").c_str(), 0600), 0); }, "pipe.bmp",
        ErrorKind::PictureUnreadable, "cannot read picture: it is not a regular file"},
    {"EndlessDevice",  [](const TempFolder &) {}, "/dev/zero", ErrorKind::PictureUnreadable,
        "cannot read picture: it is not a regular file"},
    {"LinkLoop",       [](const TempFolder &f) { fs::create_symlink("loop.bmp", f / "loop.bmp"); }, "loop.bmp",
        ErrorKind::PictureUnreadable, "cannot read picture: too many levels of symbolic links"},
    {"PathTooLong",    [](const TempFolder &) {}, std::string(4200, 'x'), ErrorKind::PictureUnreadable,
        "cannot read picture: the path is too long"},
    // Sparse: it takes no room on the disk, and reading it whole would take seconds and 2.5 GB.
    {"LargerThanAnyPicture", [](const TempFolder &f) {
                           WriteFileBytes(f / "huge.bmp", "BM");
                           fs::resize_file(f / "huge.bmp", 2500ull << 20); }, "huge.bmp",
        ErrorKind::PictureUndecodable,
        "cannot read picture: the file is 2500 MB, larger than any picture the loader takes (at most 2112 MB)"},
};
// clang-format on

void PrintTo(const FileCase &c, std::ostream *out)
{
    *out << c.name;
}

class PictureFileFailures : public testing::TestWithParam<FileCase>
{ };

TEST_P(PictureFileFailures, AreRefusedWithTheirReasonWithoutWaiting)
{
    const FileCase &c = GetParam();
    TempFolder folder;
    c.prepare(folder);
    const fs::path path = fs::path(c.path).is_absolute() ? fs::path(c.path) : folder / c.path;
    try {
        ReadPictureFile(path);
        ADD_FAILURE() << "read";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.Kind(), c.kind);
        EXPECT_STREQ(error.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PictureFileFailures, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase> &c) { return c.param.name; });

// The size limit is checked against the file's size before a byte is read.
TEST(PictureFile, ReadsUpToTheLargestSizeItIsGiven)
{
    TempFolder folder;
    WriteFileBytes(folder / "ten.bmp", "0123456789");
    EXPECT_EQ(AsText(ReadPictureFile(folder / "ten.bmp", 10)), "0123456789");
    EXPECT_THROW(ReadPictureFile(folder / "ten.bmp", 9), ConversionError);
    EXPECT_EQ(LargestPictureFileBytes(), std::uint64_t{2112} << 20);
    EXPECT_EQ(LargestPictureFileBytes(1), std::uint64_t{65} << 20);
}

// A name that is not UTF-8 is opened by its bytes: decoded to text, both names below would read
// "bad\uFFFD\uFFFD.bmp" and the second file would be opened for the first.
TEST(PictureFile, OpensNamesThatAreNotUtf8ByTheirBytes)
{
    TempFolder folder;
    const fs::path invalid = folder / "bad\xff\xfe.bmp";
    const fs::path replaced = folder / "bad\xef\xbf\xbd\xef\xbf\xbd.bmp";
    fs::copy_file(FixturePath("3x2.bmp"), invalid);
    fs::copy_file(FixturePath("3x2.gif"), replaced);

    EXPECT_EQ(AsText(ReadPictureFile(invalid)), ReadFileBytes(FixturePath("3x2.bmp")));
    EXPECT_EQ(AsText(ReadPictureFile(replaced)), ReadFileBytes(FixturePath("3x2.gif")));
    EXPECT_EQ(LoadDecodedPicture(invalid).words, LoadDecodedPicture(FixturePath("3x2.bmp")).words);
    fs::remove(replaced);
    EXPECT_EQ(LoadDecodedPicture(invalid).width, 3);
}

} // namespace
} // namespace tesselka::test
