/*
 * Turns a path or a stream descriptor into pixels in a sink in two steps, reading the stored bytes
 * into memory and then decoding them, with one megabyte limit bounding both.
 */
#include "picture/picture_loader.h"

#include "engine/conversion_error.h"

#include "picture/picture_file.h"
#include "picture/picture_stream.h"

#include <new>

namespace tesselka {

namespace {

// Being noreturn, it lets both readers end in a catch block without returning a value.
[[noreturn]] void FailBytesTooLarge()
{
    throw ConversionError(ErrorKind::OutOfMemory, "not enough memory to load the picture");
}

} // namespace

PictureBytes ReadPicture(const std::filesystem::path &path, int allocationLimitMegabytes)
{
    try {
        // The default limit of 2048 MB decoded admits a file of 2048 + 64 = 2112 MB.
        return ReadPictureFile(path, LargestPictureFileBytes(allocationLimitMegabytes));
    } catch (const std::bad_alloc &) { // a file larger than the memory left
        FailBytesTooLarge();
    }
}

PictureBytes ReadStreamPicture(int descriptor, int allocationLimitMegabytes)
{
    try {
        // With true, reading can end before the stream does, for instance after 12 bytes that
        // start no known format.
        return ReadPictureStream(descriptor, LargestPictureFileBytes(allocationLimitMegabytes),
                                 true);
    } catch (const std::bad_alloc &) { // a stream larger than the memory left
        FailBytesTooLarge();
    }
}

void LoadPicture(const std::filesystem::path &path, PictureSink &sink, int allocationLimitMegabytes)
{
    // The local owns the bytes that the view points into, so it must outlive the decoding.
    const PictureBytes bytes = ReadPicture(path, allocationLimitMegabytes);
    DecodePicture(bytes.View(), sink, allocationLimitMegabytes);
}

void LoadStreamPicture(int descriptor, PictureSink &sink, int allocationLimitMegabytes)
{
    const PictureBytes bytes = ReadStreamPicture(descriptor, allocationLimitMegabytes);
    // Outside the reader's try block: DecodePicture reports its own failed allocations as
    // OutOfMemory.
    DecodePicture(bytes.View(), sink, allocationLimitMegabytes);
}

} // namespace tesselka
