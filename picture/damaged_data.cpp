/*
 * Words the message from the format and the optional reason, then throws it, so that a decoder
 * calling this never continues.
 */
#include "picture/damaged_data.h"

#include "engine/conversion_error.h"

#include <string>

namespace tesselka {

void FailDamagedData(std::string_view format, std::string_view reason)
{
    std::string text = "the " + std::string(format) + " data is damaged or incomplete";
    if (!reason.empty())
        text += " (" + std::string(reason) + ")";
    throw ConversionError(ErrorKind::PictureUndecodable, CannotReadPicture(text));
}

} // namespace tesselka
