#pragma once

#include "engine/picture.h"

#include "picture/picture_decoder.h"

#include <QImage>

#include <filesystem>

namespace tesselka {

// Reads the picture file at `path` (ReadPictureFile) and decodes it (DecodePictureImage), with
// their results and their failures: ConversionError PictureMissing, PictureUnreadable,
// PictureUndecodable, PictureTooWide or OutOfMemory, each one line naming the cause.
QImage LoadPictureImage(const std::filesystem::path &path,
                        int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

// What every host's RunHost::LoadPicture does: loads the picture at `path` as LoadPictureImage
// does and hands it to the engine without a copy. `shown`, when given, receives the decoded image
// as well, for a host that shows the picture. Throws what LoadPictureImage throws.
Picture LoadPictureForRun(const std::filesystem::path &path, QImage *shown = nullptr,
                          int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

// LoadPictureForRun for the picture file held by the stream at `descriptor` (standard input),
// read with ReadPictureStream: bounded by the largest picture file the loader takes. Throws what
// ReadPictureStream and DecodePictureImage throw, and OutOfMemory when the bytes do not fit.
Picture LoadStreamPictureForRun(int descriptor,
                                int allocationLimitMegabytes = kPictureAllocationLimitMegabytes);

} // namespace tesselka
