#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tesselka {

// The HTML file's path for a picture's path, as text: everything after the last "." replaced by
// "html" ("C:\pics\cat.JPEG" gives "C:\pics\cat.html"). When the file name itself has no ".",
// ".html" is added to the whole path instead, so a "." in a folder name never cuts the path.
std::string OutputPathFor(std::string_view imagePath);

// Path text (UTF-8, as the window and the command line give it) and filesystem paths.
std::filesystem::path PathFromText(std::string_view text);
std::string TextFromPath(const std::filesystem::path &path);

} // namespace tesselka
