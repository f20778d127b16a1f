#include "picture/picture_stream.h"

#include "engine/conversion_error.h"
#include "picture/stream_stop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>

namespace tesselka {

namespace {

constexpr qsizetype kFirstBlock = qsizetype{1} << 16;

[[noreturn]] void Fail(const std::string &reason)
{
    throw ConversionError(ErrorKind::PictureUnreadable, CannotReadPicture(reason));
}

std::string Reason(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

[[noreturn]] void FailTooLarge(std::uint64_t limitBytes)
{
    const std::uint64_t megabytes = limitBytes >> 20;
    Fail("it is larger than "
         + (megabytes > 0 ? std::to_string(megabytes) + " MB" : std::to_string(limitBytes) + " bytes")
         + ", the largest picture file taken");
}

} // namespace

QByteArray ReadPictureStream(int descriptor, std::uint64_t limitBytes)
{
    // Room for one byte past the limit, so that a stream of exactly the limit is taken and a
    // longer one shows itself with that byte, without a read beyond it.
    const auto room = static_cast<qsizetype>(std::min<std::uint64_t>(limitBytes + 1, INT64_MAX / 2));
    QByteArray bytes;
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size()) {
            // Doubling: a large realloc moves pages rather than copying them, and untouched
            // pages cost no memory, so the stream is held about once.
            bytes.resize(std::min(room, std::max(kFirstBlock, size * 2)));
        }
        if (!WaitForStream(descriptor, POLLIN))
            throw ConversionError(ErrorKind::Cancelled, "the conversion was stopped");
        const ssize_t n = read(descriptor, bytes.data() + size, static_cast<std::size_t>(bytes.size() - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(Reason(errno));
        }
        if (n == 0)
            break;
        size += n;
        if (static_cast<std::uint64_t>(size) > limitBytes)
            FailTooLarge(limitBytes);
    }
    bytes.resize(size);
    bytes.squeeze();
    return bytes;
}

} // namespace tesselka
