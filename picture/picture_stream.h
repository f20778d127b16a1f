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
// With `upToThePicture`, the reading also stops once the stream holds what its picture can need
// (PictureBytesNeeded): after its first 12 bytes when they start no picture (`yes |`), after its
// last row or its RIFF container for the formats whose header says where they end; the rest is
// left unread, as the bytes after a picture file are.
PictureBytes ReadPictureStream(int descriptor, std::uint64_t limitBytes = kMaxPictureStreamBytes,
                               bool upToThePicture = false);

} // namespace tesselka
