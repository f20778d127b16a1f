/*
 * Pairs argument lists with the one message each must produce, and gives GoogleTest a way to print
 * a row. The table, like the printer, is inline, so several test sources can include it and the
 * program still holds a single copy. Its rows run from unknown options and missing, unwanted or
 * malformed values, through numbers out of range, to missing pictures and options that need or
 * exclude one another. Where a row breaks more than one rule, it also fixes which refusal is
 * given: --no-colspan, --no-rowspan and --exact together are answered with --no-colspan alone.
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
    // Labels the row in test output. It must not be null, since PrintTo streams it as a C string,
    // and the table's string literals live as long as the program, so the bare pointer stays
    // valid. The labels in the table are made of letters alone and none occurs twice. Keep it so
    // when adding a row: GoogleTest refuses a parameterized test whose name is a duplicate or
    // holds characters such as blanks or hyphens, so a label like "Width-Empty" could not serve as
    // a test name.
    const char *name;
    // The arguments without the program's name, one string for each, as they stand after a shell
    // has removed its quotes. An empty list is a call with no arguments, while "" is a real but
    // empty value, and " 1 2" is one value with its blanks kept. A value follows its option as the
    // next string or after the first '=': "--height=1=2" gives the value "1=2". The next string is
    // taken as the value even if it looks like an option, so {"--border", "--quotes"} complains
    // about the value '--quotes', not about a missing one.
    std::vector<std::string> args;
    // The refusal without the program's name or a line end. Errors about a single option's value
    // repeat the spelling used, so "-j" with "two" names -j and "--jobs=-1" names --jobs; rules
    // about the options' meaning use the long name, so "-o" with two pictures is answered with
    // --output. An unknown option is named without its value ("--bold=1" gives '--bold') and
    // without its bundle ("-qx" gives '-x'). Limits are spelled out in the text, so changing one,
    // such as the 1000 that 1001 exceeds, means changing each row that quotes it.
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageErrorCase and be declared before the tests that use the type. Without it a failing
// parameter would be shown as a dump of the struct's raw bytes; with it the row for
// "99999999999999999999" appears simply as WidthHuge. Only the label is written, which keeps long
// messages such as those of --max-bytes out of the parameter's description. It is inline because a
// plain function defined in a header would be defined again in each source that includes it, and
// linking them together would fail.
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
    {"WidthTrailingLetter",  {"--width", "2x", "a.bmp"},          "invalid value '2x' for --width; use a whole number from 0 to 1000"},
    {"WidthEmpty",           {"--width", "", "a.bmp"},            "invalid value '' for --width; use a whole number from 0 to 1000"},
    {"WidthEqualsEmpty",     {"--width=", "a.bmp"},               "invalid value '' for --width; use a whole number from 0 to 1000"},
    {"WidthHuge",            {"--width", "99999999999999999999", "a.bmp"}, "invalid value '99999999999999999999' for --width; use a whole number from 0 to 1000"},
    {"HeightAboveMost",      {"--height=1001", "a.bmp"},          "invalid value '1001' for --height; use a whole number from 0 to 1000"},
    {"HeightFraction",       {"--height", "0.5", "a.bmp"},        "invalid value '0.5' for --height; use a whole number from 0 to 1000"},
    {"EqualsInsideValue",    {"--height=1=2", "a.bmp"},           "invalid value '1=2' for --height; use a whole number from 0 to 1000"},
    {"BorderNegative",       {"--border", "-2", "a.bmp"},         "invalid value '-2' for --border; use a whole number from 0 to 1000"},
    {"BorderPlus",           {"--border=+2", "a.bmp"},            "invalid value '+2' for --border; use a whole number from 0 to 1000"},
    {"BorderText",           {"--border", "abc", "a.bmp"},        "invalid value 'abc' for --border; use a whole number from 0 to 1000"},
    {"ValueLooksLikeOption", {"--border", "--quotes", "a.bmp"},   "invalid value '--quotes' for --border; use a whole number from 0 to 1000"},
    {"ValueIsDoubleDash",    {"--width", "--", "a.bmp"},          "invalid value '--' for --width; use a whole number from 0 to 1000"},
    {"SpacingBlanks",        {"--cell-spacing", " 1 2", "a.bmp"}, "invalid value ' 1 2' for --cell-spacing; use a whole number from 0 to 1000"},
    {"PaddingHex",           {"--cell-padding", "&H1F", "a.bmp"}, "invalid value '&H1F' for --cell-padding; use a whole number from 0 to 1000"},
    {"ColorMergeAboveMost",  {"--color-merge", "8", "a.bmp"},     "invalid value '8' for --color-merge; use a whole number from 0 to 7"},
    {"TitleWithoutPage",     {"--title", "Land", "a.bmp"},        "--title names the document of --page; add --page"},
    {"TitleMissing",         {"--page", "a.bmp", "--title"},      "option '--title' needs a value"},
    {"PageGivenAValue",      {"--page=yes", "a.bmp"},             "option '--page' takes no value"},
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
    {"CompactWithoutExact",  {"--compact", "a.bmp"},              "--compact needs --exact or --max-bytes: only their tables have a cell of span 1 in every column and row to carry the size"},
    {"CompactWithMerges",    {"--skip-top-line", "--compact", "a.bmp"}, "--compact needs --exact or --max-bytes: only their tables have a cell of span 1 in every column and row to carry the size"},
    {"MaxBytesWithMerges",   {"--max-bytes", "100K", "--no-rowspan", "a.bmp"}, "--max-bytes cannot be combined with --no-rowspan: the budget tiling chooses every cell and its colour itself"},
    {"MaxBytesColorMerge",   {"--color-merge", "3", "--max-bytes=2M", "a.bmp"}, "--max-bytes cannot be combined with --color-merge: the budget tiling chooses every cell and its colour itself"},
    {"MaxBytesEmpty",        {"--max-bytes", "", "a.bmp"},        "invalid value '' for --max-bytes; use a whole number of bytes above 0, with K, M or G for units of 1024, 1024^2 or 1024^3, or KB, MB or GB for units of 1000, 1000^2 or 1000^3 (such as 100000, 100K or 100KB)"},
    {"MaxBytesZero",         {"--max-bytes", "0", "a.bmp"},       "invalid value '0' for --max-bytes; use a whole number of bytes above 0, with K, M or G for units of 1024, 1024^2 or 1024^3, or KB, MB or GB for units of 1000, 1000^2 or 1000^3 (such as 100000, 100K or 100KB)"},
    {"MaxBytesNegative",     {"--max-bytes=-5", "a.bmp"},         "invalid value '-5' for --max-bytes; use a whole number of bytes above 0, with K, M or G for units of 1024, 1024^2 or 1024^3, or KB, MB or GB for units of 1000, 1000^2 or 1000^3 (such as 100000, 100K or 100KB)"},
    {"MaxBytesFraction",     {"--max-bytes", "1.5", "a.bmp"},     "invalid value '1.5' for --max-bytes; use a whole number of bytes above 0, with K, M or G for units of 1024, 1024^2 or 1024^3, or KB, MB or GB for units of 1000, 1000^2 or 1000^3 (such as 100000, 100K or 100KB)"},
    {"MaxBytesUnit",         {"--max-bytes", "10Q", "a.bmp"},     "invalid value '10Q' for --max-bytes; use a whole number of bytes above 0, with K, M or G for units of 1024, 1024^2 or 1024^3, or KB, MB or GB for units of 1000, 1000^2 or 1000^3 (such as 100000, 100K or 100KB)"},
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
