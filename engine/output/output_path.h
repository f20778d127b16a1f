#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tesselka {

// The HTML file's path for a picture's path, as text: everything after the last "." replaced by
// "html" ("C:\pics\cat.JPEG" gives "C:\pics\cat.html"). When the file name itself has no ".",
// ".html" is added to the whole path instead, so a "." in a folder name never cuts the path.
// The text is bytes: a name that is not UTF-8 keeps its bytes.
std::string OutputPathFor(std::string_view imagePath);

// Path text (as the window and the command line give it) and filesystem paths. On POSIX a name
// is bytes and goes through unchanged, whether it is UTF-8 or not; on Windows the text is UTF-8.
std::filesystem::path PathFromText(std::string_view text);
std::string TextFromPath(const std::filesystem::path &path);

// The path that writing a file at `path` reaches: while the last name is a symbolic link, it is
// replaced by what the link names (a relative link against the link's own folder). The result is
// not a link; it need not exist, so a dangling link gives the path the file is to be created at.
// After 40 links in a row (a loop) `error` is ELOOP; another failure to read a link sets it too.
std::filesystem::path FollowLinks(const std::filesystem::path &path, std::error_code &error);

} // namespace tesselka
