#pragma once

#include "engine/settings/conversion_settings.h"

#include <array>
#include <string>
#include <string_view>

namespace tesselka {

// How an option of a run takes its value.
enum class SettingKind {
    Text,   // a text used exactly as typed (CellWidth): --width TEXT
    Flag,   // a switch that turns its field from its default to the other value: --no-colspan
    Choice, // one of two words, the first for true: --priority colspan|rowspan
    Color,  // a text that must name a colour, RRGGBB or #RRGGBB (ColorFromText): --background COLOR
    Size,   // a text that must be a size in bytes, 100000, 100K or 100KB (SizeFromText): --max-bytes
};

// Where the window shows an option; the usage text groups the options the same way.
enum class SettingGroup {
    Sizes,        // the number boxes on the right: the cell size and the table's attributes
    Merging,      // the check boxes on the left: what merges, and how the cells are written
    Letter,       // the "Letter" frame
    Priority,     // the "Priority" frame
    Tiling,       // not in the window: the exact tiling, which replaces the merges
    Transparency, // not in the window: transparent cells and the colour under partly transparent
                  // pixels
};

// One option of a run, described once: the command-line parser, its usage text, the fuzzer's
// option bytes and the tests' dump of a settings record are all made from these rows. The default
// is the field's initialiser in ConversionSettings, read from a default record (DefaultText), so
// that it too is written once.
struct Setting
{
    std::string_view field;  // the field's name in ConversionSettings
    std::string_view option; // the command-line name, without the leading "--"
    SettingKind kind;
    std::string ConversionSettings::*text; // the field of a Text, Color or Size setting, else null
    bool ConversionSettings::*flag;        // the field of a Flag or Choice setting, else null
    std::string_view trueWord;             // a Choice's word for true
    std::string_view falseWord;            // a Choice's word for false
    std::string_view help;                 // what the option does, in a user's words
    SettingGroup group;
    bool shapesMerges; // read by the span merges only, which Exact replaces
};

// clang-format off
// Every option of a run, in the order of the fields; ImagePath is the picture, not an option.
inline constexpr std::array<Setting, 22> kSettings = {{
    {"CellWidth",           "width",          SettingKind::Text,   &ConversionSettings::CellWidth,   nullptr, {}, {},
     "width of the cell of one pixel, in pixels of the page",
     SettingGroup::Sizes, false},
    {"CellHeight",          "height",         SettingKind::Text,   &ConversionSettings::CellHeight,  nullptr, {}, {},
     "height of the cell of one pixel",
     SettingGroup::Sizes, false},
    {"Border",              "border",         SettingKind::Text,   &ConversionSettings::Border,      nullptr, {}, {},
     "width of the table's border (BORDER)",
     SettingGroup::Sizes, false},
    {"CellSpacing",         "cell-spacing",   SettingKind::Text,   &ConversionSettings::CellSpacing, nullptr, {}, {},
     "space between neighbouring cells (CELLSPACING)",
     SettingGroup::Sizes, false},
    {"CellPadding",         "cell-padding",   SettingKind::Text,   &ConversionSettings::CellPadding, nullptr, {}, {},
     "space inside every cell, around its content (CELLPADDING)",
     SettingGroup::Sizes, false},
    {"ColorMerge",          "color-merge",    SettingKind::Text,   &ConversionSettings::ColorMerge,  nullptr, {}, {},
     "merge similar colours first: at a value e of 1 to 7, each colour component moves to the middle of its band of 2^e values, so that fewer colours remain and more neighbours merge; 0 keeps every colour exact",
     SettingGroup::Sizes, false},
    {"NoColspan",           "no-colspan",     SettingKind::Flag,   nullptr, &ConversionSettings::NoColspan,           {}, {},
     "do not merge runs of one colour along a row (no COLSPAN)",
     SettingGroup::Merging, true},
    {"NoRowspan",           "no-rowspan",     SettingKind::Flag,   nullptr, &ConversionSettings::NoRowspan,           {}, {},
     "do not merge runs of one colour down a column (no ROWSPAN)",
     SettingGroup::Merging, true},
    {"NoBothspan",          "no-bothspan",    SettingKind::Flag,   nullptr, &ConversionSettings::NoBothspan,          {}, {},
     "do not join equal runs of neighbouring rows into blocks that span rows and columns at once",
     SettingGroup::Merging, true},
    {"AddQuotes",           "quotes",         SettingKind::Flag,   nullptr, &ConversionSettings::AddQuotes,           {}, {},
     "put double quotes around attribute values",
     SettingGroup::Merging, false},
    {"ColspanSkipTopLine",  "skip-top-line",  SettingKind::Flag,   nullptr, &ConversionSettings::ColspanSkipTopLine,  {}, {},
     "keep the top row out of every merge: one cell per pixel there",
     SettingGroup::Merging, true},
    {"RowspanSkipLeftLine", "skip-left-line", SettingKind::Flag,   nullptr, &ConversionSettings::RowspanSkipLeftLine, {}, {},
     "keep the left column out of every merge; with --skip-top-line too, every row and column keeps a cell of its own and the table draws exactly in every browser",
     SettingGroup::Merging, true},
    {"NetscapeFiller",      "netscape",       SettingKind::Flag,   nullptr, &ConversionSettings::NetscapeFiller,      {}, {},
     "put an empty table into every cell, for Netscape Navigator",
     SettingGroup::Merging, false},
    {"NoCellSize",          "no-cell-size",   SettingKind::Flag,   nullptr, &ConversionSettings::NoCellSize,          {}, {},
     "no WIDTH and HEIGHT on the cells; the table gets the size of the whole picture instead",
     SettingGroup::Merging, false},
    {"ColspanFirst",        "priority",       SettingKind::Choice, nullptr, &ConversionSettings::ColspanFirst,   "colspan", "rowspan",
     "which merge goes first: along the rows (colspan) or down the columns (rowspan)",
     SettingGroup::Priority, true},
    {"CapitalLetters",      "letters",        SettingKind::Choice, nullptr, &ConversionSettings::CapitalLetters, "capital", "little",
     "tag and attribute names and colour digits in capital or small letters",
     SettingGroup::Letter, false},
    {"Exact",               "exact",          SettingKind::Flag,   nullptr, &ConversionSettings::Exact,               {}, {},
     "instead of the merges and their options, the fewest cells of one colour such that every browser draws the table exactly",
     SettingGroup::Tiling, false},
    {"Compact",             "compact",        SettingKind::Flag,   nullptr, &ConversionSettings::Compact,             {}, {},
     "with --exact or --max-bytes: WIDTH and HEIGHT only on the one cell of each column and of each row that sizes it, which makes the table about a quarter smaller and draws the same in every browser",
     SettingGroup::Tiling, false},
    {"MaxBytes",            "max-bytes",      SettingKind::Size,   &ConversionSettings::MaxBytes,    nullptr, {}, {},
     "the largest the HTML file may be, for an e-mail or a page that must stay small: the exact table when it fits, otherwise the table of one-colour rectangles that looks most like the picture within SIZE bytes; instead of the merges, their options and the colour merge",
     SettingGroup::Tiling, false},
    {"Transparent",         "transparent",    SettingKind::Flag,   nullptr, &ConversionSettings::Transparent,         {}, {},
     "keep fully transparent pixels (alpha 0 in a PNG, WebP or BMP, a GIF's transparent colour) transparent: their cells get no BGCOLOR, so that the page shows through them; partly transparent pixels are still laid over --background",
     SettingGroup::Transparency, false},
    {"TransparentColor",    "transparent-color", SettingKind::Color, &ConversionSettings::TransparentColor, nullptr, {}, {},
     "make every pixel of this colour (after --background) transparent too, as --transparent does, for a picture without transparency of its own: a JPEG or BMP on a plain background",
     SettingGroup::Transparency, false},
    {"Background",          "background",     SettingKind::Color,  &ConversionSettings::Background,  nullptr, {}, {},
     "the colour that partly transparent pixels are laid over, and fully transparent ones too without --transparent; best the colour of the page the table goes on",
     SettingGroup::Transparency, false},
}};
// clang-format on

// The setting's value in `settings` as text: a Text or Color as it is, a Flag or Choice "true" or
// "false".
std::string ValueText(const Setting &setting, const ConversionSettings &settings);

// The default as the usage text shows it: a Text's or Color's text, a Choice's word, a Flag's
// "false".
std::string DefaultText(const Setting &setting);

// Sets the setting in `settings` from a command-line value: a Text takes it as it is, a Flag
// ignores it and takes the value other than its default, a Choice takes its word, a Color takes
// it as it is when it names a colour. Returns false when a Choice's value is neither of its words,
// or a Color's names no colour; `settings` is then unchanged.
bool ApplySetting(const Setting &setting, ConversionSettings &settings, std::string_view value);

} // namespace tesselka
