#pragma once

#include <cstdint>

namespace tesselka {

// The widest picture a run takes: MaxX is a 16-bit signed number.
inline constexpr int kMaxPictureWidth = 32768;

// The two limits a picture meets before anything is allocated for it, each with its one message.
// The engine checks them against the run state it is about to allocate, the picture loader against
// the size a header states, before decoding.

// Throws ConversionError (PictureTooWide, "picture is W pixels wide; at most 32768 are
// supported") when `width` is over kMaxPictureWidth.
void CheckPictureWidth(std::int64_t width);

// Throws ConversionError (OutOfMemory, "not enough memory for a W x H picture") when `needed`
// bytes are more than `available`.
void CheckPictureFits(std::uint64_t needed, std::uint64_t available, std::int64_t width,
                      std::int64_t height);

// Throws the same failure for a W x H picture whose allocation failed after all.
[[noreturn]] void FailOutOfMemory(std::int64_t width, std::int64_t height);

// Throws ConversionError (OutOfMemory, "not enough memory for a W x H picture with --exact: it
// needs N MB") for a run with the exact tiling that may need `needed` bytes in all, more than there
// is (N in units of 2^20 bytes, rounded up); "it needs at least N MB" when `atLeast`, before the
// pixels are known.
[[noreturn]] void FailExactOutOfMemory(std::int64_t width, std::int64_t height,
                                       std::uint64_t needed, bool atLeast = false);

} // namespace tesselka
