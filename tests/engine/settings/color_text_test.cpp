#include "engine/settings/color_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tesselka {
namespace {

struct ColorTextCase
{
    std::string_view text;
    std::optional<std::uint32_t> color; // 0x00BBGGRR, or none for a text that names no colour
};

// clang-format off
const ColorTextCase kColorTexts[] = {
    {"FF8000",   0x0080FFu}, // red first in the text, in the low byte of the word
    {"#FF8000",  0x0080FFu},
    {"#ff8000",  0x0080FFu},
    {"aBcDeF",   0xEFCDABu},
    {"000000",   0x000000u},
    {"#FFFFFF",  0xFFFFFFu},
    {"",         std::nullopt},
    {"#",        std::nullopt},
    {"FFF",      std::nullopt}, // the short form of CSS is not taken
    {"#FF80000", std::nullopt},
    {"FF800",    std::nullopt},
    {"##FF8000", std::nullopt},
    {" FF8000",  std::nullopt},
    {"FF8000 ",  std::nullopt},
    {"FF80G0",   std::nullopt},
    {"-F8000",   std::nullopt},
    {"&HFF80",   std::nullopt},
    {"0xFF80",   std::nullopt},
    {"orange",   std::nullopt},
};
// clang-format on

TEST(ColorText, ReadsSixHexadecimalDigitsWithOrWithoutHash)
{
    for (const ColorTextCase &c : kColorTexts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColorFromText(c.text), c.color);
    }
}

} // namespace
} // namespace tesselka
