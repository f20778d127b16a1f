/*
 * Reads a size in two steps: the leading digits become a number, then all the text after them must
 * equal one unit in a table, whose factor multiplies it.
 */
#include "engine/settings/size_text.h"

#include <array>
#include <utility>

namespace tesselka {

std::optional<std::uint64_t> SizeFromText(std::string_view text)
{
    constexpr std::uint64_t kMost = std::uint64_t{1} << 62;
    std::size_t digits = 0;
    std::uint64_t value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        if (value > kMost)
            return std::nullopt;
    }
    if (digits == 0 || value == 0)
        return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::uint64_t>, 12> kUnits = {{
        {"", 1},
        {"K", 1024},
        {"k", 1024},
        {"KiB", 1024},
        {"M", 1024 * 1024},
        {"MiB", 1024 * 1024},
        {"G", 1024 * 1024 * 1024},
        {"GiB", 1024 * 1024 * 1024},
        {"KB", 1000},
        {"kB", 1000},
        {"MB", 1000 * 1000},
        {"GB", 1000 * 1000 * 1000},
    }};
    // With no unit, digits equals text.size(), which substr allows; the empty view then matches
    // the first row, factor 1.
    const std::string_view unit = text.substr(digits);
    // Dividing the limit keeps the product from overflowing: for K, value may be at most 2^62 /
    // 1024 = 2^52.
    for (const auto &[name, factor] : kUnits) {
        if (unit == name)
            return value <= kMost / factor ? std::optional(value * factor) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tesselka
