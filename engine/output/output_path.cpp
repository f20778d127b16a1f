#include "engine/output/output_path.h"

#include <cerrno>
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
#ifdef _WIN32
    const std::u8string utf8(text.begin(), text.end());
    return {utf8};
#else
    // The native form: no conversion that could take a byte for a broken character.
    return {std::string(text)};
#endif
}

std::string TextFromPath(const std::filesystem::path &path)
{
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return {utf8.begin(), utf8.end()};
#else
    return path.native();
#endif
}

std::filesystem::path FollowLinks(const std::filesystem::path &path, std::error_code &error)
{
    // The kernel's own limit for a path's links (MAXSYMLINKS), so that a loop fails here as an
    // open() of it would.
    constexpr int kMaxLinks = 40;
    error.clear();
    std::filesystem::path at = path;
    for (int links = 0;; ++links) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)))
            return at;
        if (links == kMaxLinks) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return path;
        }
        const std::filesystem::path named = std::filesystem::read_symlink(at, ec);
        if (ec) {
            error = ec;
            return path;
        }
        at = named.is_absolute() ? named : at.parent_path() / named;
    }
}

} // namespace tesselka
