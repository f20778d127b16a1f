/*
 * Supplies parameterised tests with refused command lines, pairing the arguments of each with the
 * exact reason expected. A suite instantiated over kUsageErrors gets one test per row: it takes
 * the test's name from the row, hands the arguments to the code under test and compares the text
 * that comes back. The reason stands alone in the table, so the end-to-end test puts the program's
 * name before it and the help hint after it. The table and its printer are inline, so several test
 * sources can include them without clashing definitions.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tesselka::test {

// Command lines that tesselka-cli must refuse, with the line that says why. The parser's test
// checks the message; the end-to-end test checks that the program prints it and exits 2.
struct UsageErrorCase
{
    // Becomes the last part of the GoogleTest name, as in
    // CommandLines/UsageExit.PrintsTheReasonAndAHintAndExits2/UnknownLong. It must therefore be
    // unique in the table and made of letters and digits; a space, a hyphen or a repeated name
    // makes GoogleTest abort when it registers the suite.
    const char *name;
    // The arguments after the program's name, already split as a shell would split them. An empty
    // string is a real argument: {"-o", "", "a.bmp"} gives -o an empty value, while {"a.bmp",
    // "-o"} gives it none, and the two have different messages. For a missing value the option
    // must come last, since a picture after it would be taken as its value.
    std::vector<std::string> args;
    // Compared character for character, so a change of wording in the parser needs the same change
    // here. A bad value is reported under the spelling used, -j in JobsWord but --jobs in
    // JobsNegative, and a bundle such as -qx names just the letter at fault. Conflicts use the
    // long name even where -o or -O was typed. ExactWithNoColspan breaks the rule twice and pins
    // which option is named.
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageErrorCase. Without it a failing row would be shown as a dump of the struct's bytes; with it
// the report gives the row's name, which is enough to find the row.
inline void PrintTo(const UsageErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

// clang-format off
inline const UsageErrorCase kUsageErrors[] = {
    {"UnknownLong",          {"--bold", "a.bmp"},                 "unknown option '--bold'"},
    {"UnknownShort",         {"-x", "a.bmp"},                     "unknown option '-x'"},
    {"UnknownInBundle",      {"-qx", "a.bmp"},                    "unknown option '-x'"},
    {"NoAbbreviations",      {"--bor", "1", "a.bmp"},             "unknown option '--bor'"},
    {"NamesAreCaseExact",    {"--Border", "1", "a.bmp"},          "unknown option '--Border'"},
    {"UnknownWithValue",     {"--bold=1", "a.bmp"},               "unknown option '--bold'"},
    {"ValueMissingAtEnd",    {"a.bmp", "--border"},               "option '--border' needs a value"},
    {"ShortValueMissing",    {"a.bmp", "-o"},                     "option '-o' needs a value"},
    {"FlagGivenAValue",      {"--quiet=yes", "a.bmp"},            "option '--quiet' takes no value"},
    {"PriorityWord",         {"--priority", "both", "a.bmp"},     "invalid value 'both' for --priority; use colspan or rowspan"},
    {"PriorityCaseExact",    {"--priority=Rowspan", "a.bmp"},     "invalid value 'Rowspan' for --priority; use colspan or rowspan"},
    {"LettersWord",          {"--letters", "small", "a.bmp"},     "invalid value 'small' for --letters; use capital or little"},
    {"LettersEmpty",         {"--letters", "", "a.bmp"},          "invalid value '' for --letters; use capital or little"},
    {"NoArguments",          {},                                  "no IMAGE given"},
    {"OnlyOptions",          {"--quotes", "--border", "2"},       "no IMAGE given"},
    {"OnlyDoubleDash",       {"--"},                              "no IMAGE given"},
    {"OutputWithTwoImages",  {"-o", "t.html", "a.bmp", "b.gif"},  "--output takes one IMAGE, but 2 were given"},
    {"StdoutWithTwoImages",  {"-o", "-", "a.bmp", "b.gif"},       "--output takes one IMAGE, but 2 were given"},
    {"StdinTwice",           {"-", "a.bmp", "-"},                 "standard input can be read once, but - was given 2 times"},
    {"OutputAndOutputDir",   {"-o", "t.html", "-O", ".", "a.bmp"}, "--output and --output-dir cannot be used together"},
    {"OutputDirIsStdout",    {"-O", "-", "a.bmp"},                "--output-dir takes a folder; for standard output use -o -"},
    {"StdinIntoOutputDir",   {"--output-dir=.", "-"},             "the picture of standard input has no name for --output-dir; use --output"},
    {"OutputEmpty",          {"-o", "", "a.bmp"},                 "--output needs a PATH, and '' names no file; for standard output use -o -"},
    {"OutputEmptyAfterEquals", {"--output=", "a.bmp"},            "--output needs a PATH, and '' names no file; for standard output use -o -"},
    {"OutputDirEmpty",       {"-O", "", "a.bmp"},                 "--output-dir needs a folder, and '' names none"},
    {"OutputDirNeedsValue",  {"a.bmp", "-O"},                     "option '-O' needs a value"},
    {"JobsWord",             {"-j", "two", "a.bmp"},              "invalid value 'two' for -j; use a whole number from 0 to 1024"},
    {"JobsNegative",         {"--jobs=-1", "a.bmp"},              "invalid value '-1' for --jobs; use a whole number from 0 to 1024"},
    {"JobsTooMany",          {"--jobs", "5000", "a.bmp"},         "invalid value '5000' for --jobs; use a whole number from 0 to 1024"},
    {"ExactWithSkip",        {"--exact", "--skip-top-line", "a.bmp"}, "--exact cannot be combined with --skip-top-line: the exact tiling chooses every cell itself"},
    {"ExactAfterPriority",   {"--priority=colspan", "a.bmp", "--exact"}, "--exact cannot be combined with --priority: the exact tiling chooses every cell itself"},
    {"ExactWithNoColspan",   {"--no-colspan", "--no-rowspan", "--exact", "a.bmp"}, "--exact cannot be combined with --no-colspan: the exact tiling chooses every cell itself"},
    {"JobsEmpty",            {"-j", "", "a.bmp"},                 "invalid value '' for -j; use a whole number from 0 to 1024"},
    {"BackgroundName",       {"--background", "black", "a.bmp"},  "invalid value 'black' for --background; use RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)"},
    {"BackgroundShortForm",  {"--background=#FFF", "a.bmp"},      "invalid value '#FFF' for --background; use RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)"},
    {"BackgroundHexPrefix",  {"--background", "0x1E1E1E", "a.bmp"}, "invalid value '0x1E1E1E' for --background; use RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)"},
    {"TransparentColorEmpty", {"--transparent-color", "", "a.bmp"}, "invalid value '' for --transparent-color; use RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)"},
    {"TransparentColorBlank", {"--transparent-color= FFFFFF", "a.bmp"}, "invalid value ' FFFFFF' for --transparent-color; use RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)"},
    {"TransparentColorNotHex", {"--transparent-color", "#GG0000", "a.bmp"}, "invalid value '#GG0000' for --transparent-color; use RRGGBB or #RRGGBB (six hexadecimal digits, such as 1E1E1E)"},
    {"TransparentColorMissing", {"a.bmp", "--transparent-color"}, "option '--transparent-color' needs a value"},
    {"TransparentGivenAValue", {"--transparent=yes", "a.bmp"},    "option '--transparent' takes no value"},
};
// clang-format on

} // namespace tesselka::test
