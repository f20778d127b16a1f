/*
 * Compares only the opening words of libjpeg's formatted warnings, so that details after them,
 * such as a marker's number, do not matter.
 */
#include "picture/jpeg/jpeg_warnings.h"

namespace tesselka {

bool IsJpegDamage(std::string_view warning)
{
    return warning.starts_with("Corrupt JPEG data: bad Huffman code")
        || warning.starts_with("Corrupt JPEG data: premature end of data segment")
        || warning.starts_with("Corrupt JPEG data: found marker")
        || warning.starts_with("Premature end of JPEG file");
}

} // namespace tesselka
