#include "picture/jpeg/jpeg_structure.h"

#include "picture/file_bytes.h"

#include <cstring>
#include <string>

namespace tesselka {

namespace {

// Whether a JPEG ends before its end-of-image marker. The walk follows the segments by their
// lengths (so an EXIF thumbnail, a JPEG of its own with its own end marker, is passed over whole)
// and each scan's coded data to the marker after it; bytes after the end marker do not count,
// cameras append data there. A file whose coded data alone was cut cannot be told from a whole
// one by anything else: libjpeg decodes it, grey to the end, with a warning at most.
bool IsCutJpeg(const FileBytes &file)
{
    std::int64_t at = 2; // after the start-of-image marker, which the format probe has seen
    for (;;) {
        // libjpeg passes over stray bytes between segments and over fill bytes before a marker.
        while (file.Has(at, 1) && file.At(at) != 0xFF)
            ++at;
        while (file.Has(at, 1) && file.At(at) == 0xFF)
            ++at;
        if (!file.Has(at, 1))
            return true;
        const std::uint32_t marker = file.At(at++);
        if (marker == 0xD9) // end of image
            return false;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows these
        if (!file.Has(at, 2))
            return true;
        const std::int64_t length = file.Big(at, 2);
        if (length < 2)
            return false; // damaged rather than cut: libjpeg refuses it itself
        at += length;
        if (!file.Has(at, 0))
            return true;
        if (marker != 0xDA)
            continue;
        // Start of scan: coded data up to the next marker that is not a restart marker; FF 00 is a
        // coded FF byte.
        for (;; ++at) {
            // The coded data is most of the file: memchr finds the next FF many bytes at a time
            // (a byte-by-byte walk took as long as a tenth of the decoding of a 12 MP photo).
            if (file.Has(at, 1)) {
                const void *ff
                    = std::memchr(file.Data(at), 0xFF, static_cast<std::size_t>(file.Size() - at));
                at = ff == nullptr ? file.Size()
                                   : static_cast<const std::uint8_t *>(ff) - file.Data(0);
            }
            if (!file.Has(at, 2))
                return true;
            const std::uint32_t next = file.At(at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                ++at;
                continue;
            }
            if (next != 0xFF)
                break;
        }
    }
}

} // namespace

std::string JpegStructureDamage(std::span<const std::uint8_t> bytes)
{
    return IsCutJpeg(FileBytes(bytes)) ? "the file ends before its end marker" : "";
}

} // namespace tesselka
