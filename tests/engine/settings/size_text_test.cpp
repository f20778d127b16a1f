#include "engine/settings/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tesselka {
namespace {

// Sizes as GNU tools read them: K, M and G count in 1024s, KB, MB and GB in 1000s; anything that
// would be read as something else than what was typed is no size.
TEST(SizeFromText, ReadsTheFormsGnuToolsReadAndNothingElse)
{
    // clang-format off
    const struct { const char *text; std::optional<std::uint64_t> bytes; } cases[] = {
        {"100000", 100000},            {"1", 1},                        {"007", 7},
        {"100K", 102400},              {"100k", 102400},                {"100KiB", 102400},
        {"100KB", 100000},             {"100kB", 100000},
        {"2M", 2097152},               {"2MiB", 2097152},               {"2MB", 2000000},
        {"1G", 1073741824},            {"1GB", 1000000000},
        {"4611686018427387904", std::uint64_t{1} << 62},
        {"", std::nullopt},            {"0", std::nullopt},             {"0K", std::nullopt},
        {"-5", std::nullopt},          {"+5", std::nullopt},            {"1.5", std::nullopt},
        {"10Q", std::nullopt},         {"K", std::nullopt},             {" 100", std::nullopt},
        {"100 ", std::nullopt},        {"100 K", std::nullopt},         {"100mb", std::nullopt},
        {"100Kb", std::nullopt},       {"1e5", std::nullopt},           {"0x10", std::nullopt},
        {"4611686018427387905", std::nullopt},                          {"99999999999999999999", std::nullopt},
        {"5000000000G", std::nullopt},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(SizeFromText(c.text), c.bytes);
    }
}

} // namespace
} // namespace tesselka
