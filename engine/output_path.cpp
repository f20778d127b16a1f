#include "engine/output_path.h"

#include <string>

namespace tesselka {

namespace {

bool IsSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

} // namespace

std::string OutputPathFor(std::string_view imagePath)
{
    const std::size_t dot = imagePath.rfind('.');
    std::size_t nameStart = 0;
    for (std::size_t i = imagePath.size(); i > 0; --i) {
        if (IsSeparator(imagePath[i - 1])) {
            nameStart = i;
            break;
        }
    }
    // A "." before the file name belongs to a folder; cutting there would name a file inside
    // that folder's parent, so the extension goes onto the whole path instead.
    if (dot == std::string_view::npos || dot < nameStart)
        return std::string(imagePath) + ".html";
    return std::string(imagePath.substr(0, dot + 1)) + "html";
}

std::filesystem::path PathFromText(std::string_view text)
{
    const std::u8string utf8(text.begin(), text.end());
    return {utf8};
}

std::string TextFromPath(const std::filesystem::path &path)
{
    const std::u8string utf8 = path.u8string();
    return {utf8.begin(), utf8.end()};
}

} // namespace tesselka
