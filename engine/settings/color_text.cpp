/*
 * Parses six hexadecimal digits into a colour word, one channel per pair, and gives nothing once
 * the form is broken.
 */
#include "engine/settings/color_text.h"

#include "engine/settings/number_text.h"

namespace tesselka {

std::optional<std::uint32_t> ColorFromText(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    // Checked after the "#" is gone, so that the indices 0 to 5 below exist.
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t color = 0;
    // "FF8000" adds 0xFF, then 0x80 << 8, then 0, giving 0x0080FF.
    for (int channel = 0; channel < 3; ++channel) {
        const int high = HexDigitValue(text[static_cast<std::size_t>(2 * channel)]);
        const int low = HexDigitValue(text[static_cast<std::size_t>(2 * channel + 1)]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Red is written first and lies in the low byte.
        color |= static_cast<std::uint32_t>(high * 16 + low) << (8 * channel);
    }
    return color;
}

} // namespace tesselka
