#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tesselka {

// The accepted form of a colour option, for messages: "RRGGBB or #RRGGBB".
inline constexpr std::string_view kColorTextForm
    = "RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)";

// The colour that `text` names as six hexadecimal digits of red, green and blue, with or without a
// leading "#", in either letter case ("FF8000", "#ff8000"), as a Color word 0x00BBGGRR; nothing for
// any other text (blanks, names, three digits, a sign, "&H" numbers).
std::optional<std::uint32_t> ColorFromText(std::string_view text);

} // namespace tesselka
