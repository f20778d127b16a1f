#pragma once

#include "picture/picture_bytes.h"
#include "picture/picture_decoder.h"

#include <cstdint>
#include <filesystem>

namespace tesselka {

// The largest picture file the loader reads, from a file or a stream, for a decoder limited to
// `allocationLimitMegabytes` decoded: no picture the decoder takes is stored larger than its
// decoded pixels (an uncompressed BMP comes closest; a PNG of 16 bits a channel is counted at 8
// bytes a pixel), so the limit is that size plus room for headers, palettes and metadata (ICC
// profiles and EXIF blocks take a few megabytes in the largest camera files).
constexpr std::uint64_t LargestPictureFileBytes(int allocationLimitMegabytes
                                                = kPictureAllocationLimitMegabytes)
{
    constexpr std::uint64_t kRoomForMetadataMegabytes = 64;
    return (static_cast<std::uint64_t>(allocationLimitMegabytes) + kRoomForMetadataMegabytes) << 20;
}

// The whole regular file at `path`, read at once: the structure checks walk it, and the decoder
// reads the same bytes from memory. The path is opened by its bytes as the system has them, never
// decoded to text on the way. Opening never blocks (a FIFO without a writer), and a file that is
// no regular file (a device, a FIFO) or larger than `largestBytes` is refused before anything is
// read. Throws ConversionError: PictureMissing for no file or a folder; PictureUnreadable when it
// cannot be opened or read, or is not a regular file, with the reason; PictureUndecodable when it
// is larger than `largestBytes`; std::bad_alloc when its bytes do not fit in memory.
PictureBytes ReadPictureFile(const std::filesystem::path &path,
                             std::uint64_t largestBytes = LargestPictureFileBytes());

} // namespace tesselka
