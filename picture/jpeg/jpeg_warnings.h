#pragma once

#include <string_view>

namespace tesselka {

// Whether a warning of libjpeg's says that the coded data is damaged, as libjpeg words it. A
// flipped bit in the coded data of a whole file is found nowhere else: libjpeg decodes past it,
// the blocks after it in wrong colours, and only warns. Other warnings, such as "extraneous
// bytes before marker" or unusual scan parameters, come with files that decode whole.
bool IsJpegDamage(std::string_view warning);

} // namespace tesselka
