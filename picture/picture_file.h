#pragma once

#include <QByteArray>
#include <QString>

namespace tesselka {

// The whole file at `path`, read at once: the structure checks walk it, and the decoder reads the
// same bytes from memory. Throws ConversionError: PictureMissing for no file or a folder,
// PictureUnreadable when it cannot be opened or read, with the system's reason.
QByteArray ReadPictureFile(const QString &path);

} // namespace tesselka
