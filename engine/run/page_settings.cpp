/*
 * Turns the page-related settings into the options of the surrounding document, whose length
 * ReadRunOptions counts towards the byte budget.
 */
#include "engine/run/page_settings.h"

#include "engine/output/output_path.h"
#include "engine/settings/color_text.h"

namespace tesselka {

std::optional<PageOptions> PageOptionsOf(const ConversionSettings &settings)
{
    if (!settings.Page)
        return std::nullopt;
    PageOptions page;
    page.title = !settings.Title.empty()
        ? settings.Title
        : TextFromPath(PathFromText(settings.ImagePath).filename());
    // Otherwise `background` keeps its default; a Background text that names no colour counts as
    // white.
    if (settings.Transparent || !settings.TransparentColor.empty())
        page.background = ColorFromText(settings.Background).value_or(0xFFFFFFu);
    return page;
}

} // namespace tesselka
