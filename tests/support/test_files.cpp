/*
 * Carries the file work of the tests: UTF-8 names become paths, fixtures are found under
 * TESSELKA_TEST_DATA, and bytes go to and from disk in binary mode. A file that cannot be opened
 * or written is reported as a non-fatal GoogleTest failure, so the calling test runs on after it.
 * TempFolder owns a folder made by mkdtemp and takes it away in its destructor, while FeedZeros
 * stands apart and works on a raw descriptor.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace tesselka::test {

namespace fs = std::filesystem;

std::uint64_t FeedZeros(int descriptor, std::uint64_t bytes)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const std::string block(1 << 20, '\0');
    std::uint64_t written = 0;
    while (written < bytes) {
        // A pipe may take less than was offered, so the loop counts what write returned; the last
        // block is cut to the bytes still owed.
        const ssize_t n = write(descriptor, block.data(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - written)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::uint64_t>(n);
    }
    close(descriptor);
    // A SIGPIPE left pending on this thread goes with it.
    return written;
}

fs::path Utf8Path(std::string_view text)
{
    // Going through std::u8string makes the path read the bytes as UTF-8, whatever the narrow
    // encoding of the platform is.
    return {std::u8string(text.begin(), text.end())};
}

fs::path FixturePath(std::string_view name)
{
    return fs::path(TESSELKA_TEST_DATA) / Utf8Path(name);
}

std::string ReadFileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out) << "cannot write " << path;
}

std::map<std::string, std::string> Snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> entries;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Links are tested first because is_directory follows them, and a link to a folder would
        // otherwise be entered as <folder>.
        if (entry.is_symlink())
            entries[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else
            entries[name] = entry.is_directory() ? "<folder>" : ReadFileBytes(entry.path());
    }
    return entries;
}

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "tesselka-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    // A test may have locked a file; the folder must still go.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder gets its rights back before the iterator steps into it.
    for (const auto &entry : fs::recursive_directory_iterator(m_path, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

fs::path TempFolder::CopyFixture(std::string_view fixture, std::string_view name) const
{
    fs::path target = m_path / Utf8Path(name.empty() ? fixture : name);
    fs::create_directories(target.parent_path());
    fs::copy_file(FixturePath(fixture), target, fs::copy_options::overwrite_existing);
    return target;
}

} // namespace tesselka::test
