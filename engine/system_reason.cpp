/*
 * Words an errno value through the generic category, ready for mid-sentence use.
 */
#include "engine/system_reason.h"

#include <system_error>

namespace tesselka {

std::string SystemReason(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    // An empty message has no first letter.
    if (!text.empty())
        text[0] = AsciiLower(text[0]);
    return text;
}

} // namespace tesselka
