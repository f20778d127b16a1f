#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tesselka {

enum class ErrorKind {
    PictureMissing,     // no file at the picture's path, or it is a folder
    PictureUnreadable,  // the file exists but cannot be opened or read
    PictureUndecodable, // the file is not a picture the loader can decode
    PictureTooWide,     // wider than kMaxPictureWidth (picture_limits.h)
    PictureTooLarge,    // more pixels than the picture loader decodes, whatever memory is free
    OutOfMemory,        // the picture or the run state does not fit in memory
    OutputIsPicture,    // the output path would be the picture itself
    OutputNotWritable,  // the HTML file cannot be created, written or put in place
    TableTooLarge,      // no table of the picture fits in the bytes the run may write
    Cancelled,          // the host asked the run to stop (the window is closing)
};

// The one failure a run reports: what went wrong, as one line for a person ("cannot read picture:
// …"), and its kind for callers that react differently (the window says nothing when cancelled).
class ConversionError : public std::runtime_error
{
public:
    ConversionError(ErrorKind kind, const std::string &message)
        : std::runtime_error(message), m_kind(kind)
    { }

    ErrorKind Kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

// The message of every failure to read a picture: "cannot read picture: " and the reason.
inline std::string CannotReadPicture(std::string_view reason)
{
    return "cannot read picture: " + std::string(reason);
}

// The reason when there is no file at the picture's path (PictureMissing).
inline constexpr std::string_view kNoSuchFile = "no such file";

} // namespace tesselka
