#include "picture/picture_stream.h"

#include "engine/conversion_error.h"
#include "engine/system_reason.h"
#include "picture/picture_structure.h"
#include "picture/stream_stop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace tesselka {

namespace {

constexpr std::size_t kFirstBlock = std::size_t{1} << 16;

[[noreturn]] void Fail(const std::string &reason)
{
    throw ConversionError(ErrorKind::PictureUnreadable, CannotReadPicture(reason));
}

[[noreturn]] void FailTooLarge(std::uint64_t limitBytes)
{
    const std::uint64_t megabytes = limitBytes >> 20;
    Fail("it is larger than "
         + (megabytes > 0 ? std::to_string(megabytes) + " MB" : std::to_string(limitBytes) + " bytes")
         + ", the largest picture file taken");
}

} // namespace

PictureBytes ReadPictureStream(int descriptor, std::uint64_t limitBytes, bool upToThePicture)
{
    std::optional<std::uint64_t> needed; // known once the first bytes tell it
    // Room for one byte past the limit, so that a stream of exactly the limit is taken and a
    // longer one shows itself with that byte, without a read beyond it.
    const auto room
        = static_cast<std::size_t>(std::min<std::uint64_t>(limitBytes + 1, INT64_MAX / 2));
    PictureBytes bytes;
    std::size_t size = 0;
    for (;;) {
        if (needed && size >= *needed)
            break;
        if (size == bytes.Capacity()) {
            // Doubling: a large realloc moves pages rather than copying them, and untouched
            // pages cost no memory, so the stream is held about once.
            bytes.Reserve(std::min(room, std::max<std::size_t>(kFirstBlock, size * 2)));
        }
        if (!WaitForStream(descriptor, POLLIN))
            throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
        const ssize_t n = read(descriptor, bytes.Data() + size, bytes.Capacity() - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(SystemReason(errno));
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
        if (upToThePicture && !needed)
            needed = PictureBytesNeeded({bytes.Data(), size});
        if (needed && size >= *needed) {
            size = static_cast<std::size_t>(*needed);
            break;
        }
        if (static_cast<std::uint64_t>(size) > limitBytes)
            FailTooLarge(limitBytes);
    }
    bytes.SetSize(size);
    return bytes;
}

} // namespace tesselka
