#pragma once

#include "engine/picture_sink.h"

#include "picture/picture_bytes.h"
#include "picture/picture_decoder.h"

#include <filesystem>

namespace tesselka {

// Reads the picture file at `path` (ReadPictureFile) and decodes it into `sink`
// (DecodePicture), with their failures: ConversionError PictureMissing, PictureUnreadable,
// PictureUndecodable, PictureTooWide, PictureTooLarge or OutOfMemory, each one line naming the
// cause. What every host's RunHost::LoadPicture does with the run's sink.
void LoadPicture(const std::filesystem::path &path, PictureSink &sink,
                 int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

// LoadPicture for the picture file held by the stream at `descriptor` (standard input), read
// with ReadPictureStream: bounded by the largest picture file the loader takes. Throws what
// ReadPictureStream and DecodePicture throw, and OutOfMemory when the bytes do not fit.
void LoadStreamPicture(int descriptor, PictureSink &sink,
                       int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

// The two halves of LoadPicture and LoadStreamPicture, for a host that counts the file's bytes
// before they are decoded: the bytes of the picture file at `path`, or of the stream at
// `descriptor`, read as those read them, with their failures (and OutOfMemory when the bytes do
// not fit). DecodePicture(bytes.View(), sink) then does the rest.
PictureBytes ReadPicture(const std::filesystem::path &path,
                         int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);
PictureBytes ReadStreamPicture(int descriptor,
                               int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

} // namespace tesselka
