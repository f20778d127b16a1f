#include "picture/picture_loader.h"

#include "engine/conversion_error.h"

#include "picture/picture_file.h"
#include "picture/picture_stream.h"
#include "picture/qt_adapter.h"

#include <new>

namespace tesselka {

QImage LoadPictureImage(const std::filesystem::path &path, int allocationLimitMegabytes)
{
    QByteArray bytes;
    try {
        bytes = ReadPictureFile(path, LargestPictureFileBytes(allocationLimitMegabytes));
    } catch (const std::bad_alloc &) { // a file larger than the memory left
        throw ConversionError(ErrorKind::OutOfMemory, "not enough memory to load the picture");
    }
    return DecodePictureImage(bytes, allocationLimitMegabytes);
}

Picture LoadPictureForRun(const std::filesystem::path &path, QImage *shown,
                          int allocationLimitMegabytes)
{
    const QImage image = LoadPictureImage(path, allocationLimitMegabytes);
    if (shown != nullptr)
        *shown = image;
    return PictureFromImage(image);
}

Picture LoadStreamPictureForRun(int descriptor, int allocationLimitMegabytes)
{
    QByteArray bytes;
    try {
        bytes = ReadPictureStream(descriptor, LargestPictureFileBytes(allocationLimitMegabytes));
    } catch (const std::bad_alloc &) { // a stream larger than the memory left
        throw ConversionError(ErrorKind::OutOfMemory, "not enough memory to load the picture");
    }
    const QImage image = DecodePictureImage(bytes, allocationLimitMegabytes);
    bytes = QByteArray(); // gone before the run allocates its grid
    return PictureFromImage(image);
}

} // namespace tesselka
