#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tesselka::test {

// A path from UTF-8 text, as the tests write their names.
std::filesystem::path Utf8Path(std::string_view text);

// Writes zeros into `descriptor` until `bytes` are out or the reader has gone (EPIPE: SIGPIPE is
// blocked on the calling thread, so the write fails instead of ending the test), then closes it.
// Returns what went in. Meant for a thread of its own that feeds a pipe.
std::uint64_t FeedZeros(int descriptor, std::uint64_t bytes);

// The path of a file in tests/data.
std::filesystem::path FixturePath(std::string_view name);

// The whole content of a file, bytes as they are; a file that cannot be read fails the test.
std::string ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, std::string_view bytes);

// Every file and folder below `folder` by its path relative to it, with each file's bytes (a
// folder's entry is "<folder>", a link's "<link to TARGET>"): what a failed run has to leave
// exactly as it found it.
std::map<std::string, std::string> Snapshot(const std::filesystem::path &folder);

// A new empty folder for one test, so that its outputs land where nothing else writes; removed
// with its content at the end of the test, also when the test locked files in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &Path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }
    // Copies the fixture into the folder as `name` (a relative path; its folders are made), or
    // under its own name when `name` is empty. Returns the copy's path.
    std::filesystem::path CopyFixture(std::string_view fixture, std::string_view name = {}) const;

private:
    std::filesystem::path m_path;
};

} // namespace tesselka::test
