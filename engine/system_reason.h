#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace tesselka {

// ASCII letters A to Z in small letters, every other byte as it is: the HTML that the engine
// writes is ASCII, and a file name's bytes are never letters of a locale.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// AsciiLower over [begin, end), in place.
inline void LowerAscii(char *begin, char *end)
{
    for (char *at = begin; at < end; ++at)
        *at = AsciiLower(*at);
}

// The system's reason for the errno value `error`, with the small first letter of the rest of a
// message ("no space left on device"). Safe on any thread, unlike std::strerror. Inline, as all of
// this header, so that the output part (engine/output/) uses it without linking the engine above it.
inline std::string SystemReason(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty())
        text[0] = AsciiLower(text[0]);
    return text;
}

} // namespace tesselka
