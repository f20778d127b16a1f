#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tesselka {

// The accepted form of a size option, for messages.
inline constexpr std::string_view kSizeTextForm
    = "a whole number of bytes above 0, with K, M or G for units of 1024, 1024^2 or 1024^3, or "
      "KB, MB or GB for units of 1000, 1000^2 or 1000^3 (such as 100000, 100K or 100KB)";

// The bytes that `text` gives as GNU tools read a size: digits, then no unit (bytes), K, M or G
// (also KiB, MiB, GiB: powers of 1024) or KB, MB or GB (powers of 1000), in capitals but for the
// k of K and KB, which may be small ("100k", "100kB"). Nothing for any other text: empty, zero, a
// sign, a fraction, blanks, another unit, or more than 2^62 bytes.
std::optional<std::uint64_t> SizeFromText(std::string_view text);

} // namespace tesselka
