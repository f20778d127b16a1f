#pragma once

#include "engine/conversion_settings.h"

#include <array>
#include <string>
#include <string_view>

namespace tesselka {

// How an option of a run takes its value.
enum class SettingKind {
    Text,   // a text used exactly as typed (CellWidth): --width TEXT
    Flag,   // a switch that turns its field from its default to the other value: --no-colspan
    Choice, // one of two words, the first for true: --priority colspan|rowspan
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
    std::string ConversionSettings::*text; // the field of a Text setting, else null
    bool ConversionSettings::*flag;        // the field of a Flag or Choice setting, else null
    std::string_view trueWord;             // a Choice's word for true
    std::string_view falseWord;            // a Choice's word for false
    std::string_view help;                 // one line for the usage text
};

// clang-format off
// Every option of a run, in the order of the fields; ImagePath is the picture, not an option.
inline constexpr std::array<Setting, 16> kSettings = {{
    {"CellWidth",           "width",          SettingKind::Text,   &ConversionSettings::CellWidth,   nullptr, {}, {}, "CellWidth"},
    {"CellHeight",          "height",         SettingKind::Text,   &ConversionSettings::CellHeight,  nullptr, {}, {}, "CellHeight"},
    {"Border",              "border",         SettingKind::Text,   &ConversionSettings::Border,      nullptr, {}, {}, "Border"},
    {"CellSpacing",         "cell-spacing",   SettingKind::Text,   &ConversionSettings::CellSpacing, nullptr, {}, {}, "CellSpacing"},
    {"CellPadding",         "cell-padding",   SettingKind::Text,   &ConversionSettings::CellPadding, nullptr, {}, {}, "CellPadding"},
    {"ColorMerge",          "color-merge",    SettingKind::Text,   &ConversionSettings::ColorMerge,  nullptr, {}, {}, "ColorMerge"},
    {"NoColspan",           "no-colspan",     SettingKind::Flag,   nullptr, &ConversionSettings::NoColspan,           {}, {}, "NoColspan"},
    {"NoRowspan",           "no-rowspan",     SettingKind::Flag,   nullptr, &ConversionSettings::NoRowspan,           {}, {}, "NoRowspan"},
    {"NoBothspan",          "no-bothspan",    SettingKind::Flag,   nullptr, &ConversionSettings::NoBothspan,          {}, {}, "NoBothspan"},
    {"AddQuotes",           "quotes",         SettingKind::Flag,   nullptr, &ConversionSettings::AddQuotes,           {}, {}, "AddQuotes"},
    {"ColspanSkipTopLine",  "skip-top-line",  SettingKind::Flag,   nullptr, &ConversionSettings::ColspanSkipTopLine,  {}, {}, "ColspanSkipTopLine"},
    {"RowspanSkipLeftLine", "skip-left-line", SettingKind::Flag,   nullptr, &ConversionSettings::RowspanSkipLeftLine, {}, {}, "RowspanSkipLeftLine"},
    {"NetscapeFiller",      "netscape",       SettingKind::Flag,   nullptr, &ConversionSettings::NetscapeFiller,      {}, {}, "NetscapeFiller"},
    {"NoCellSize",          "no-cell-size",   SettingKind::Flag,   nullptr, &ConversionSettings::NoCellSize,          {}, {}, "NoCellSize"},
    {"ColspanFirst",        "priority",       SettingKind::Choice, nullptr, &ConversionSettings::ColspanFirst,   "colspan", "rowspan", "ColspanFirst"},
    {"CapitalLetters",      "letters",        SettingKind::Choice, nullptr, &ConversionSettings::CapitalLetters, "capital", "little",  "CapitalLetters"},
}};
// clang-format on

// The setting's value in `settings` as text: a Text as it is, a Flag or Choice "true" or "false".
std::string ValueText(const Setting &setting, const ConversionSettings &settings);

// The default as the usage text shows it: a Text's text, a Choice's word, a Flag's "false".
std::string DefaultText(const Setting &setting);

// Sets the setting in `settings` from a command-line value: a Text takes it as it is, a Flag
// ignores it and takes the value other than its default, a Choice takes its word. Returns false
// when a Choice's value is neither of its words; `settings` is then unchanged.
bool ApplySetting(const Setting &setting, ConversionSettings &settings, std::string_view value);

} // namespace tesselka
