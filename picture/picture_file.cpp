#include "picture/picture_file.h"

#include "engine/conversion_error.h"
#include "engine/system_reason.h"

#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#endif

namespace tesselka {

namespace {

[[noreturn]] void Fail(ErrorKind kind, const std::string &reason)
{
    throw ConversionError(kind, CannotReadPicture(reason));
}

std::string Megabytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

void CheckSize(std::uint64_t size, std::uint64_t largestBytes)
{
    if (size > largestBytes) {
        Fail(ErrorKind::PictureUndecodable,
             "the file is " + Megabytes(size)
                 + ", larger than any picture the loader takes (at most " + Megabytes(largestBytes)
                 + ")");
    }
}

#ifndef _WIN32
// The system's reason for a failed open, in the words the other messages use.
[[noreturn]] void FailToOpen(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a part of the path that should be a folder is a file
        Fail(ErrorKind::PictureMissing, std::string(kNoSuchFile));
    case EACCES:
    case EPERM:
        Fail(ErrorKind::PictureUnreadable, "permission denied");
    case ENAMETOOLONG:
        Fail(ErrorKind::PictureUnreadable, "the path is too long");
    case ELOOP:
        Fail(ErrorKind::PictureUnreadable, "too many levels of symbolic links");
    case ENXIO: // a socket, or a device without its driver
        Fail(ErrorKind::PictureUnreadable, "it is not a regular file");
    default:
        Fail(ErrorKind::PictureUnreadable, SystemReason(error));
    }
}

// Closes the descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};
#endif

} // namespace

#ifdef _WIN32
PictureBytes ReadPictureFile(const std::filesystem::path &path, std::uint64_t largestBytes)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status))
        Fail(ErrorKind::PictureMissing, std::string(kNoSuchFile));
    if (std::filesystem::is_directory(status))
        Fail(ErrorKind::PictureMissing, "it is a folder");
    if (!std::filesystem::is_regular_file(status))
        Fail(ErrorKind::PictureUnreadable, "it is not a regular file");
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(path, ec));
    CheckSize(size, largestBytes);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Fail(ErrorKind::PictureUnreadable, "it cannot be opened");
    PictureBytes bytes;
    bytes.Reserve(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char *>(bytes.Data()), static_cast<std::streamsize>(size));
    bytes.SetSize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}
#else
PictureBytes ReadPictureFile(const std::filesystem::path &path, std::uint64_t largestBytes)
{
    // O_NONBLOCK: opening a FIFO for reading waits for a writer, for ever when there is none; the
    // flag makes the open return at once, and fstat then refuses the FIFO. Regular files read the
    // same with it. Opening first and asking the descriptor, rather than stat before open, asks
    // about the file that is read and not one that a rename put there in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        FailToOpen(errno);
    const Descriptor file(fd);
    struct stat info
    { };
    if (::fstat(file.Get(), &info) != 0)
        FailToOpen(errno);
    if (S_ISDIR(info.st_mode))
        Fail(ErrorKind::PictureMissing, "it is a folder");
    // A device (/dev/zero never ends) or a FIFO has no size to check in advance.
    if (!S_ISREG(info.st_mode))
        Fail(ErrorKind::PictureUnreadable, "it is not a regular file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    CheckSize(size, largestBytes);

    // A file that grows while it is read is read to the size it had; one that
    // shrinks, to its end.
    PictureBytes bytes;
    bytes.Reserve(static_cast<std::size_t>(size));
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(file.Get(), bytes.Data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailToOpen(errno);
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    bytes.SetSize(static_cast<std::size_t>(done));
    return bytes;
}
#endif

} // namespace tesselka
