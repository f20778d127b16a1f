/*
 * Checks that ParseCliArguments turns a list of words into either CliOptions or a UsageError, and
 * that the text of CliUsage agrees with the parser and the settings table. Constant tables of rows
 * drive the parameterised tests, where a row holds the words and the result they must give. Words
 * meant to be accepted go through ParseOk, which turns a refusal into a test failure, while the
 * refusal tests look at the variant directly. Settings are compared whole, as text from Describe,
 * so an option that disturbs a second printed field is caught too. The tests share nothing that
 * changes, so they can run in any order.
 */
#include "cli/cli_options.h"
#include "engine/settings/settings_table.h"

#include "tests/cli/usage_error_cases.h"
#include "tests/support/settings_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tesselka::test {
namespace {

// Gives the comparisons one string for the whole struct, so a failed EXPECT_EQ prints both sets of
// settings. A field counts in these tests only if SettingsText writes it out.
std::string Describe(const ConversionSettings &s)
{
    return SettingsText(s);
}

// For words that must be accepted. A refusal is recorded with the parser's message and default
// options are returned, so the caller's own checks still run and may fail as well. ADD_FAILURE is
// used because the fatal ASSERT macros return without a value and so cannot stand in a function
// that returns one.
CliOptions ParseOk(const std::vector<std::string> &args)
{
    auto parsed = ParseCliArguments(args);
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << "refused: " << error->message;
        return {};
    }
    return std::get<CliOptions>(parsed);
}

// --- What each option does to the settings ------------------------------------------------------

struct SettingsCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // ASCII letters, digits or underscores, as GoogleTest requires.
    const char *name;
    std::vector<std::string> args;         // each followed by the IMAGE "a.bmp"
    void (*expect)(ConversionSettings &s); // the change from the defaults the args must make
};

using S = ConversionSettings;
// clang-format off
const SettingsCase kSettingsCases[] = {
    {"Defaults",               {},                              [](S &) {}},
    {"Width",                  {"--width", "3"},                [](S &s) { s.CellWidth = "3"; }},
    {"Height",                 {"--height", "4"},               [](S &s) { s.CellHeight = "4"; }},
    {"BorderEquals",           {"--border=2"},                  [](S &s) { s.Border = "2"; }},
    {"Spacing",                {"--cell-spacing", "12"},        [](S &s) { s.CellSpacing = "12"; }},
    {"Padding",                {"--cell-padding", "31"},        [](S &s) { s.CellPadding = "31"; }},
    {"ColorMergeMost",         {"--color-merge", "7"},          [](S &s) { s.ColorMerge = "7"; }},
    {"WidthZero",              {"--width", "0"},                [](S &s) { s.CellWidth = "0"; }},
    {"WidthMost",              {"--width=1000"},                [](S &s) { s.CellWidth = "1000"; }},
    {"LeadingZerosAsTyped",    {"--height", "0007"},            [](S &s) { s.CellHeight = "0007"; }},
    {"LastValueWins",          {"--border", "1", "--border=2"}, [](S &s) { s.Border = "2"; }},
    {"NoColspan",              {"--no-colspan"},                [](S &s) { s.NoColspan = true; }},
    {"NoRowspan",              {"--no-rowspan"},                [](S &s) { s.NoRowspan = true; }},
    {"NoBothspan",             {"--no-bothspan"},               [](S &s) { s.NoBothspan = true; }},
    {"Quotes",                 {"--quotes"},                    [](S &s) { s.AddQuotes = true; }},
    {"SkipTopLine",            {"--skip-top-line"},             [](S &s) { s.ColspanSkipTopLine = true; }},
    {"SkipLeftLine",           {"--skip-left-line"},            [](S &s) { s.RowspanSkipLeftLine = true; }},
    {"Netscape",               {"--netscape"},                  [](S &s) { s.NetscapeFiller = true; }},
    {"NoCellSize",             {"--no-cell-size"},              [](S &s) { s.NoCellSize = true; }},
    {"PriorityRowspan",        {"--priority", "rowspan"},       [](S &s) { s.ColspanFirst = false; }},
    {"PriorityEqualsRowspan",  {"--priority=rowspan"},          [](S &s) { s.ColspanFirst = false; }},
    {"PriorityBackToColspan",  {"--priority=rowspan", "--priority", "colspan"}, [](S &) {}},
    {"LettersLittle",          {"--letters", "little"},         [](S &s) { s.CapitalLetters = false; }},
    {"LettersBackToCapital",   {"--letters=little", "--letters=capital"},       [](S &) {}},
    {"Exact",                  {"--exact"},                     [](S &s) { s.Exact = true; }},
    {"ExactWithTextOptions",   {"--exact", "--no-cell-size", "--quotes", "--width=3"},
                                                                [](S &s) { s.Exact = s.NoCellSize = s.AddQuotes = true; s.CellWidth = "3"; }},
    {"ExactCompact",           {"--exact", "--compact"},        [](S &s) { s.Exact = s.Compact = true; }},
    {"MaxBytes",               {"--max-bytes", "100K"},         [](S &s) { s.MaxBytes = "100K"; }},
    {"MaxBytesCompact",        {"--max-bytes=2MB", "--compact", "--quotes"}, [](S &s) { s.MaxBytes = "2MB"; s.Compact = s.AddQuotes = true; }},
    {"Transparent",            {"--transparent"},               [](S &s) { s.Transparent = true; }},
    {"TransparentColor",       {"--transparent-color", "1e1E1e"}, [](S &s) { s.TransparentColor = "1e1E1e"; }},
    {"TransparentColorHash",   {"--transparent-color=#00ff7F"}, [](S &s) { s.TransparentColor = "#00ff7F"; }},
    {"Background",             {"--background", "#1E1E1E"},     [](S &s) { s.Background = "#1E1E1E"; }},
    {"TransparentWithExact",   {"--exact", "--transparent", "--background", "000000"},
                                                                [](S &s) { s.Exact = s.Transparent = true; s.Background = "000000"; }},
    {"Page",                   {"--page"},                      [](S &s) { s.Page = true; }},
    {"PageTitled",             {"--title= 1 & 2 ", "--page"},   [](S &s) { s.Page = true; s.Title = " 1 & 2 "; }},
};
// clang-format on

void PrintTo(const SettingsCase &c, std::ostream *out)
{
    *out << c.name;
}

class SettingsFromOptions : public testing::TestWithParam<SettingsCase>
{ };

// Builds the expected settings by applying the row's change to a fresh default object. A row with
// an empty change, such as "--priority=rowspan" followed by "--priority colspan", must therefore
// end up exactly at the defaults.
TEST_P(SettingsFromOptions, ChangeOnlyTheirOwnField)
{
    const SettingsCase &c = GetParam();
    std::vector<std::string> args = c.args;
    // Goes last, so that it cannot be taken as an option's value: {"--width", "3"} becomes
    // {"--width", "3", "a.bmp"}, where "3" is already the width.
    args.emplace_back("a.bmp");
    const CliOptions options = ParseOk(args);
    ConversionSettings expected;
    c.expect(expected);
    EXPECT_EQ(Describe(options.settings), Describe(expected));
    EXPECT_THAT(options.images, testing::ElementsAre("a.bmp"));
    // No row of the table names an output or asks for quiet, so both must keep their unset state.
    EXPECT_FALSE(options.output.has_value());
    EXPECT_FALSE(options.quiet);
}

// The lambda names a test after its row, giving for example
// Options/SettingsFromOptions.ChangeOnlyTheirOwnField/Width instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Options, SettingsFromOptions, testing::ValuesIn(kSettingsCases),
                         [](const auto &row) { return std::string(row.param.name); });

// Without the option the count is 1, and an explicit 0 comes back as 0, not as the default. In
// "-qj" the flag q comes first and j, the last letter, takes its value from the next word.
TEST(Jobs, AreReadAsAWholeNumber)
{
    // clang-format off
    const struct { std::vector<std::string> args; int jobs; } cases[] = {
        {{"a.bmp"},                   1},
        {{"-j", "4", "a.bmp"},        4},
        {{"-j8", "a.bmp"},            8},
        {{"--jobs=0", "a.bmp"},       0},
        {{"--jobs", "16", "a.bmp"},   16},
        {{"-qj", "2", "a.bmp"},       2},
    };
    // clang-format on
    for (const auto &c : cases) {
        // All rows run inside one test, so the trace is what tells which words a failure belongs
        // to.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(ParseOk(c.args).jobs, c.jobs);
    }
}

// --- IMAGEs, the output, quiet ------------------------------------------------------------------

struct WordsCase
{
    const char *name;
    // The full command line: unlike in SettingsCase nothing is appended, so a row brings its own
    // IMAGE.
    std::vector<std::string> args;
    std::vector<std::string> images;
    // Empty when no output was named, which differs from an output that is an empty string.
    std::optional<std::string> output;
    bool quiet;
};

// clang-format off
const WordsCase kWordsCases[] = {
    {"ImagesInOrder",          {"b.gif", "--quiet", "a.bmp"},    {"b.gif", "a.bmp"},     {},        true},
    {"DoubleDashEndsOptions",  {"--", "--quiet", "-o"},          {"--quiet", "-o"},      {},        false},
    {"SecondDoubleDashIsImage",{"--", "--"},                     {"--"},                 {},        false},
    {"LoneDashIsImage",        {"-"},                            {"-"},                  {},        false},
    {"OptionsAfterImages",     {"a.bmp", "-q"},                  {"a.bmp"},              {},        true},
    {"QuietLong",              {"--quiet", "a.bmp"},             {"a.bmp"},              {},        true},
    {"OutputShort",            {"-o", "t.html", "a.bmp"},        {"a.bmp"},              "t.html",  false},
    {"OutputGlued",            {"-ot.html", "a.bmp"},            {"a.bmp"},              "t.html",  false},
    {"OutputLong",             {"--output", "t.html", "a.bmp"},  {"a.bmp"},              "t.html",  false},
    {"OutputEquals",           {"--output=t.html", "a.bmp"},     {"a.bmp"},              "t.html",  false},
    {"OutputLooksLikeOption",  {"-o", "-q", "a.bmp"},            {"a.bmp"},              "-q",      false},
    {"BundledFlagAndOutput",   {"-qo", "t.html", "a.bmp"},       {"a.bmp"},              "t.html",  true},
    {"BundledGluedOutput",     {"-qot.html", "a.bmp"},           {"a.bmp"},              "t.html",  true},
    {"EmptyImage",             {""},                             {""},                   {},        false},
    {"NonAsciiImage",          {"写真.bmp"},                     {"写真.bmp"},           {},        false},
};
// clang-format on

void PrintTo(const WordsCase &c, std::ostream *out)
{
    *out << c.name;
}

class ImagesAndOutput : public testing::TestWithParam<WordsCase>
{ };

// Covers where a word ends up. In "-qot.html" q is a flag and o takes the rest, "t.html", as its
// value; in "-o -q" the second word is the value, so quiet stays false. After the first "--" even
// another "--" is an IMAGE.
TEST_P(ImagesAndOutput, AreReadAsTyped)
{
    const WordsCase &c = GetParam();
    const CliOptions options = ParseOk(c.args);
    EXPECT_EQ(options.images, c.images);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.quiet, c.quiet);
    // Images, output and quiet live outside the settings, so these words must leave them at their
    // defaults.
    EXPECT_EQ(Describe(options.settings), Describe(ConversionSettings{}));
}

INSTANTIATE_TEST_SUITE_P(Words, ImagesAndOutput, testing::ValuesIn(kWordsCases),
                         [](const auto &row) { return std::string(row.param.name); });

// --- --help and --version end the reading -------------------------------------------------------

TEST(HelpAndVersion, WinOverWhatFollowsThemButNotWhatComesBefore)
{
    struct Case
    {
        std::vector<std::string> args;
        bool help, version;
    };
    // clang-format off
    const Case cases[] = {
        {{"--help"},                 true,  false},
        {{"-h"},                     true,  false},
        {{"-qh"},                    true,  false},
        {{"--version"},              false, true},
        {{"--help", "--bold"},       true,  false}, // the rest is not read: no unknown option
        {{"a.bmp", "b.gif", "-o", "t.html", "--version"}, false, true}, // nor the IMAGE count
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // ParseOk does part of the check here: if the words after --help were read, "--bold" would
        // be refused and reported as a failure.
        const CliOptions options = ParseOk(c.args);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
    }
    // An error before --help is still an error.
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseCliArguments({"--bold", "--help"})));
    // And "--help" as a value or after "--" is no request for help.
    EXPECT_EQ(ParseOk({"-o", "--help", "a.bmp"}).help, false);
    // The word becomes an IMAGE here, which is why this line needs no "a.bmp" to be accepted.
    EXPECT_EQ(ParseOk({"--", "--help"}).help, false);
}

TEST(HelpAndVersion, UsageNamesTheOptionsTheParserTakes)
{
    const std::string usage(CliUsage());
    for (const char *option :
         {"--width",         "--height",         "--border",     "--cell-spacing", "--cell-padding",
          "--color-merge",   "--no-colspan",     "--no-rowspan", "--no-bothspan",  "--quotes",
          "--skip-top-line", "--skip-left-line", "--netscape",   "--no-cell-size", "--priority",
          "--letters",       "--output",         "--quiet",      "--help",         "--version",
          "--output-dir",    "--keep-extension", "--page",     "--title"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(usage.find(option), std::string::npos);
        // "colspan" is there for options that need a value, and for a plain flag it is just one
        // more IMAGE. Many options may still refuse it, so only a message with "unknown option"
        // counts as a failure.
        const auto parsed = ParseCliArguments({option, "colspan", "a.bmp"});
        if (const auto *error = std::get_if<UsageError>(&parsed)) {
            EXPECT_EQ(error->message.find("unknown option"), std::string::npos) << error->message;
        }
    }
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(usage.rfind("Usage: tesselka-cli [OPTIONS] IMAGE...\n", 0), 0u);
    EXPECT_EQ(usage.back(), '\n');
}

// The help is the manual page too (help2man reads it): every setting's words stand under the
// heading of the window's block that holds it, no line is wider than 79 columns, and a wrapped
// help goes on in its own column.
TEST(HelpAndVersion, UsageTellsEverySettingUnderItsGroup)
{
    const std::string usage(CliUsage());
    std::string joined; // the usage with each wrapped help put back on one line
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        const std::string line = usage.substr(start, end - start);
        // The size leaves out the newline, and it counts bytes, which equal columns as long as the
        // text is ASCII.
        EXPECT_LE(line.size(), 79u) << line;
        const std::size_t text = line.find_first_not_of(' ');
        // An indent of 20 or more marks a wrapped help, joined to the line before with one space.
        // A blank line gives npos, which is also at least 20, so it needs the second condition to
        // stay a line of its own. Other lines get their newline in front, so joined begins with
        // one and a heading can match even on the first line.
        if (text >= 20 && text != std::string::npos)
            joined += " " + line.substr(text);
        else
            joined += "\n" + line;
        // Steps over the newline. The loop ends because the usage closes with a newline, which
        // brings start exactly to its size.
        start = end + 1;
    }
    const std::pair<SettingGroup, const char *> headings[] = {
        {SettingGroup::Sizes, "\nCell size and table attributes:\n"},
        {SettingGroup::Merging, "\nMerging and markup:\n"},
        {SettingGroup::Priority, "\nPriority:\n"},
        {SettingGroup::Letter, "\nLetters:\n"},
        {SettingGroup::Tiling, "\nExact tables:\n"},
        {SettingGroup::Transparency, "\nTransparency:\n"},
    };
    for (const Setting &s : kSettings) {
        SCOPED_TRACE(std::string(s.option));
        // The table stores option names without the leading dashes.
        const std::size_t at = joined.find("--" + std::string(s.option));
        // Fatal, because the position is the base of the checks below. It ends the whole test, so
        // later settings are not looked at.
        ASSERT_NE(at, std::string::npos);
        // The search starts at the option, so the same words standing earlier in the usage do not
        // count.
        EXPECT_NE(joined.find(std::string(s.help), at), std::string::npos);
        EXPECT_EQ(s.help.find(s.field), std::string::npos) << "names the engine's field";
        for (const auto &[group, heading] : headings) {
            const std::size_t headingAt = joined.find(heading);
            // Starts behind the heading because the heading itself ends in ":\n" and would be
            // found again. If no heading follows, npos lets the block run to the end of the text.
            const std::size_t next = joined.find(":\n", headingAt + std::string(heading).size());
            // Checks both ways: the option lies inside its own group's block and outside the
            // others. With a heading at 100 and the next ":\n" at 900, an option at 400 passes
            // only if this is its group. A heading that is not found gives npos, so its own
            // settings fail.
            EXPECT_EQ(group == s.group, headingAt < at && at < next) << heading;
        }
    }
    EXPECT_NE(joined.find("\nExit status:\n"), std::string::npos);
}

// A plain test despite the fixture's name: the parameterised ones run in the suite
// Words/ImagesAndOutput, so the two do not mix.
TEST(ImagesAndOutput, StreamsAndTheOutputFolderAreReadAsTyped)
{
    // The first "-" is the value of -o and the second is the IMAGE.
    const CliOptions stream = ParseOk({"-o", "-", "-"});
    EXPECT_EQ(stream.images, std::vector<std::string>{"-"});
    EXPECT_EQ(stream.output, "-");
    EXPECT_FALSE(stream.outputDir.has_value());
    // The first list must spell out its type, since the compiler cannot deduce an element type
    // from the bare braces that follow.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-O", "out", "a.bmp"},
                                                 {"-Oout", "a.bmp"},
                                                 {"--output-dir=out", "a.bmp"},
                                                 {"a.bmp", "--output-dir", "out"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliOptions options = ParseOk(args);
        EXPECT_EQ(options.outputDir, "out");
        EXPECT_EQ(options.images, std::vector<std::string>{"a.bmp"});
    }
    // One stream among files, and -O for several pictures, are fine.
    EXPECT_EQ(ParseOk({"a.bmp", "-", "b.gif"}).images.size(), 3u);
    EXPECT_EQ(ParseOk({"-O", "out", "a.bmp", "b.gif"}).images.size(), 2u);
}

// --- Refusals -----------------------------------------------------------------------------------

class UsageErrors : public testing::TestWithParam<UsageErrorCase>
{ };

// Compares the complete message, so any change of wording in the parser must be made in
// kUsageErrors too.
TEST_P(UsageErrors, SayWhatIsWrong)
{
    const auto parsed = ParseCliArguments(GetParam().args);
    // Fatal, because std::get below throws when the variant holds CliOptions instead.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(std::get<UsageError>(parsed).message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageErrors, testing::ValuesIn(kUsageErrors),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace tesselka::test
