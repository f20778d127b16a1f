/*
 * Reads and writes fields of ConversionSettings through the member pointers of a Setting row, so
 * that no option needs code of its own. A row sets one of `text` and `flag`, and its kind must
 * match the one that is set, since the other is null.
 */
#include "engine/settings/settings_table.h"

#include "engine/settings/color_text.h"
#include "engine/settings/size_text.h"

namespace tesselka {

std::string ValueText(const Setting &setting, const ConversionSettings &settings)
{
    if (setting.text)
        return settings.*setting.text;
    return settings.*setting.flag ? "true" : "false";
}

std::string DefaultText(const Setting &setting)
{
    static const ConversionSettings kDefaults;
    // ValueText would give "true" or "false" for a Choice; ColspanFirst has to show "colspan".
    if (setting.kind == SettingKind::Choice)
        return std::string(kDefaults.*setting.flag ? setting.trueWord : setting.falseWord);
    return ValueText(setting, kDefaults);
}

bool ApplySetting(const Setting &setting, ConversionSettings &settings, std::string_view value)
{
    switch (setting.kind) {
    case SettingKind::Text:
        settings.*setting.text = std::string(value);
        return true;
    case SettingKind::Flag:
        // Negates the default, not the current value, so a repeated switch does not turn itself
        // back.
        settings.*setting.flag = !(ConversionSettings{}.*setting.flag);
        return true;
    case SettingKind::Choice:
        if (value != setting.trueWord && value != setting.falseWord)
            return false;
        settings.*setting.flag = value == setting.trueWord;
        return true;
    case SettingKind::Color:
        if (!ColorFromText(value))
            return false;
        settings.*setting.text = std::string(value);
        return true;
    case SettingKind::Size:
        // Tested before the assignment, so a refused text leaves the old one; ReadRunOptions
        // parses the stored text again.
        if (!SizeFromText(value))
            return false;
        settings.*setting.text = std::string(value);
        return true;
    }
    return false;
}

} // namespace tesselka
