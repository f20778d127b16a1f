#pragma once

#include "engine/settings/conversion_settings.h"
#include "engine/settings/settings_table.h"

#include <string>

namespace tesselka::test {

// Every field of the record by name, made from the table of settings, so that a test compares all
// of it and a wrong field shows up by name: "ImagePath=[a.bmp] CellWidth=[1] … NoColspan=[false]".
inline std::string SettingsText(const ConversionSettings &s)
{
    std::string text = "ImagePath=[" + s.ImagePath + "]";
    for (const Setting &setting : kSettings)
        text += " " + std::string(setting.field) + "=[" + ValueText(setting, s) + "]";
    // The document around the table, which the table of settings leaves to the command line.
    text += std::string(" Page=[") + (s.Page ? "true" : "false") + "] Title=[" + s.Title + "]";
    return text;
}

} // namespace tesselka::test
