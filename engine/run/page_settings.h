#pragma once

#include "engine/html/html_page.h"
#include "engine/settings/conversion_settings.h"

#include <optional>

namespace tesselka {

// The document around the table that `settings` ask for, or none when Page is not set: titled
// Title, or the picture's file name when Title is empty; with Transparent, on a page of the
// Background colour, which the transparent cells show and the partly transparent pixels were laid
// over.
std::optional<PageOptions> PageOptionsOf(const ConversionSettings &settings);

} // namespace tesselka
