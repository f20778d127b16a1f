#include "engine/settings/settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tesselka {
namespace {

// Each row reaches its own field and no other: a row pointing at its neighbour's field would
// make one option set two things and another none.
TEST(SettingsTable, EachRowSetsItsOwnFieldAndNoOther)
{
    for (const Setting &row : kSettings) {
        SCOPED_TRACE(std::string(row.option));
        ConversionSettings s;
        std::string value = row.kind == SettingKind::Choice
            ? std::string(DefaultText(row) == row.trueWord ? row.falseWord : row.trueWord)
            : "7";
        if (row.kind == SettingKind::Color)
            value = "#123456"; // a colour that no default is
        ASSERT_TRUE(ApplySetting(row, s, value));
        for (const Setting &other : kSettings) {
            const bool changed = ValueText(other, s) != ValueText(other, ConversionSettings{});
            EXPECT_EQ(changed, &other == &row) << other.field;
        }
    }
}

TEST(SettingsTable, ChoicesTakeTheirTwoWordsOnly)
{
    const Setting &priority = kSettings[14];
    ASSERT_EQ(priority.field, "ColspanFirst");
    ConversionSettings s;
    EXPECT_TRUE(ApplySetting(priority, s, "rowspan"));
    EXPECT_FALSE(s.ColspanFirst);
    EXPECT_FALSE(ApplySetting(priority, s, "Colspan"));
    EXPECT_FALSE(s.ColspanFirst); // unchanged by a refused word
    EXPECT_TRUE(ApplySetting(priority, s, "colspan"));
    EXPECT_TRUE(s.ColspanFirst);
    EXPECT_EQ(DefaultText(priority), "colspan");
    EXPECT_EQ(DefaultText(kSettings[0]), "1");
    EXPECT_EQ(DefaultText(kSettings[6]), "false");
}

// A colour setting takes the colour texts only, in either form and letter case, and keeps them as
// typed; any other text leaves the record as it was.
TEST(SettingsTable, ColorsTakeColorTextsOnly)
{
    const Setting &background
        = *std::find_if(kSettings.begin(), kSettings.end(),
                        [](const Setting &setting) { return setting.field == "Background"; });
    ASSERT_EQ(background.field, "Background");
    EXPECT_EQ(DefaultText(background), "FFFFFF");
    ConversionSettings s;
    EXPECT_TRUE(ApplySetting(background, s, "#1e1E1e"));
    EXPECT_EQ(s.Background, "#1e1E1e");
    for (const char *refused :
         {"", "#", "red", "1E1E1", "1E1E1E1", "##1E1E1E", " 1E1E1E", "1E1E1G"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(ApplySetting(background, s, refused));
        EXPECT_EQ(s.Background, "#1e1E1e");
    }
}

} // namespace
} // namespace tesselka
