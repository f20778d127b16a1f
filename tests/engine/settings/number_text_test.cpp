/*
 * Checks the reading of numbers from typed text and the writing of numbers back as text, mostly
 * through tables of cases. TextValue and NumberText are first tested apart, then chained as they
 * are when a typed option ends up in the page. The last test changes the numeric locale of the
 * whole process and puts it back at the end.
 */
#include "engine/settings/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <string>

namespace tesselka {
namespace {

struct ValueCase
{
    const char *text;
    double value;
};

// Reading stops at the first character that cannot continue the number, and with no number before
// it the value is 0. Blanks are passed over even between digits, so " 1 2" is 12, and an exponent
// without digits is dropped, so "1e+" is 1.
TEST(TextValue, ReadsTheNumberAtTheStartOfTheText)
{
    // clang-format off
    const ValueCase cases[] = {
        {"",         0},     {"abc",      0},    {"-",        0},    {"+",       0},
        {"12px",     12},    {" 1 2",     12},   {"1\t2\n",   12},   {"1.5",     1.5},
        {"1,5",      1},     {"1.5.2",    1.5},  {".5",       0.5},  {"-3",      -3},
        {"+3",       3},     {"&H1F",     31},   {"&h1f",     31},   {"&Hff",    255},
        {" & H 1F",  31},    {"&H",       0},    {"&HG",      0},    {"&H1G2",   1},
        {"1e3",      1000},  {"1E+2x",    100},  {"2.5e-1",   0.25}, {"1e",      1},
        {"1e+",      1},     {"-.5",      -0.5}, {"5.",       5},    {".",       0},
        {"- 2",      -2},    {"0x10",     0},    {"1e-400",   0},    {"007",     7},
        {"&O17",     0},     {"1 . 5",    1.5},
    };
    // clang-format on
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_DOUBLE_EQ(TextValue(c.text), c.value);
    }
}

TEST(TextValue, GrowsLongHexadecimalNumbersWithoutOverflow)
{
    // Twenty digits F are 2^80 - 1, more than a 64-bit integer can hold.
    EXPECT_DOUBLE_EQ(TextValue("&HFFFFFFFFFFFFFFFFFFFF"), 1208925819614629174706175.0);
    // 400 digits would need 1600 bits, beyond the range of a double.
    EXPECT_DOUBLE_EQ(TextValue("&H" + std::string(400, 'F')), DBL_MAX);
}

TEST(TextValue, HoldsNumbersBeyondTheRangeOfDoubleAtTheLargestValue)
{
    EXPECT_DOUBLE_EQ(TextValue("1e400"), DBL_MAX);
    EXPECT_DOUBLE_EQ(TextValue("-1e400"), -DBL_MAX);
}

struct TextCase
{
    double value;
    const char *text;
};

// The sign is lost, so -3 and 3 give the same text. Rounding to fifteen digits turns sixteen nines
// after the point into "1", and 1e15, which has sixteen digits, takes the exponent form.
TEST(NumberText, WritesNoSignNoLeadingZeroAndAtMostFifteenDigits)
{
    // clang-format off
    const TextCase cases[] = {
        {0,                  "0"},                {-0.0,              "0"},
        {12,                 "12"},               {7.0,               "7"},
        {-3,                 "3"},                {0.5,               ".5"},
        {-0.5,               ".5"},               {1.25,              "1.25"},
        {1.5,                "1.5"},              {100,               "100"},
        {1.0 / 3,            ".333333333333333"}, {2.0 / 3,           ".666666666666667"},
        {0.999999999999999,  ".999999999999999"}, {0.9999999999999999, "1"},
        {123456789012345,    "123456789012345"},  {1e15,              "1E+15"},
        {0.0001,             ".0001"},            {0.00001,           "1E-05"},
        {1.5e-7,             "1.5E-07"},          {32768,             "32768"},
        {DBL_MAX,            "1.79769313486232E+308"},
    };
    // clang-format on
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberText(c.value), c.text);
    }
}

// "-2" is read as -2 and written as "2", while the sixteenth digit of a long fraction is cut by
// the writing, not by the reading.
TEST(NumberText, GivesTheOptionDefaultsBack)
{
    // clang-format off
    const struct { const char *typed; const char *written; } cases[] = {
        {"1", "1"}, {"0", "0"}, {"-2", "2"}, {"abc", "0"}, {"0.5", ".5"}, {"&H1F", "31"},
        {"0.3333333333333333", ".333333333333333"},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(NumberText(TextValue(c.typed)), c.written);
    }
}

// Qt sets the C locale from the environment; a locale with a decimal comma must change nothing.
TEST(NumberText, IgnoresTheProcessLocale)
{
    const char *const previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the pointer.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // EXPECT lets the test go on after a failure, so the locale is still restored below.
    EXPECT_EQ(NumberText(1.25), "1.25");
    EXPECT_DOUBLE_EQ(TextValue("1.25"), 1.25);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace tesselka
