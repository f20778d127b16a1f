#pragma once

#include "picture/picture_file.h"

#include <cstdint>

namespace tesselka {

// The longest stream taken as a picture file: the largest picture file the loader reads
// (LargestPictureFileBytes), so that a stream and a file take the same pictures; a longer stream
// is refused rather than held.
inline constexpr std::uint64_t kMaxPictureStreamBytes = LargestPictureFileBytes();

// Reads the whole stream at `descriptor` (standard input, a pipe) up to its end, for
// DecodePicture; the descriptor stays open. Memory grows with what has arrived, and a stream
// longer than `limitBytes` is refused as soon as its first byte past the limit arrives, without
// reading the rest. Throws ConversionError PictureUnreadable, one line naming the cause: the
// system's reason for a failed read, or the stream larger than the limit; std::bad_alloc when
// the bytes do not fit in memory; ConversionError Cancelled ("the conversion was stopped") when
// the program is asked to stop while it waits for bytes (see WaitForStream).
PictureBytes ReadPictureStream(int descriptor, std::uint64_t limitBytes = kMaxPictureStreamBytes);

} // namespace tesselka
