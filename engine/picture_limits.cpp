/*
 * Turns a picture that is too wide or needs too much memory into a ConversionError whose message
 * carries the sizes; CheckPictureFits leaves the throwing to FailOutOfMemory.
 */
#include "engine/picture_limits.h"

#include "engine/conversion_error.h"

#include <string>

namespace tesselka {

void CheckPictureWidth(std::int64_t width)
{
    // A width equal to the limit still passes.
    if (width > kMaxPictureWidth) {
        throw ConversionError(ErrorKind::PictureTooWide,
                              "picture is " + std::to_string(width)
                                  + " pixels wide; at most " + std::to_string(kMaxPictureWidth)
                                  + " are supported");
    }
}

void CheckPictureFits(std::uint64_t needed, std::uint64_t available, std::int64_t width,
                      std::int64_t height)
{
    // A need that equals what is available passes; comparing the unsigned values directly avoids a
    // subtraction that could wrap.
    if (needed > available)
        FailOutOfMemory(width, height);
}

void FailOutOfMemory(std::int64_t width, std::int64_t height)
{
    throw ConversionError(ErrorKind::OutOfMemory,
                          "not enough memory for a " + std::to_string(width) + " x "
                              + std::to_string(height) + " picture");
}

void FailExactOutOfMemory(std::int64_t width, std::int64_t height, std::uint64_t needed,
                          bool atLeast)
{
    // The need is rounded up to whole megabytes of 2^20 bytes, so that the message does not
    // understate it: 5 MB and one byte reads as 6 MB.
    constexpr std::uint64_t kMegabyte = 1 << 20;
    throw ConversionError(ErrorKind::OutOfMemory,
                          "not enough memory for a " + std::to_string(width) + " x "
                              + std::to_string(height) + " picture with --exact: it needs " + (atLeast ? "at least " : "")
                              + std::to_string((needed + kMegabyte - 1) / kMegabyte) + " MB");
}

} // namespace tesselka
