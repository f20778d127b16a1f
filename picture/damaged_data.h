#pragma once

#include <string_view>

namespace tesselka {

// Throws the ConversionError (PictureUndecodable) of a file whose `format` data ("PNG", "GIF",
// "WebP") its decoder cannot decode: "cannot read picture: the PNG data is damaged or incomplete
// (REASON)", the brackets left out when `reason` is empty. The decoders' own reasons, worded by
// their libraries, go into the brackets as they are.
[[noreturn]] void FailDamagedData(std::string_view format, std::string_view reason);

} // namespace tesselka
