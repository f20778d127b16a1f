#pragma once

#include "engine/picture_sink.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tesselka {

// The window operations a run needs, as the engine sees them. The window implements them with Qt,
// tesselka-cli with a progress bar on stderr, the tests with a recording fake. All calls come from
// the thread that runs the conversion.
class RunHost
{
public:
    virtual ~RunHost() = default;

    // Loads the picture at `path` into `sink` (the run's Color plane: see PictureSink) and shows it
    // where the host shows pictures. Throws ConversionError when the file is missing, unreadable,
    // not decodable or too large to hold, and lets what the sink throws pass.
    virtual void LoadPicture(const std::filesystem::path &path, PictureSink &sink) = 0;

    // Handles pending window events (repaint, input). The engine calls it only every few thousand
    // yields; a host should still return at once when it processed events less than ~10 ms ago.
    // Returns false when the run must stop (the window is closing): the run then throws
    // ConversionError with ErrorKind::Cancelled and writes nothing.
    virtual bool ProcessEvents() = 0;

    // The progress panel: shown at the start of a run and hidden on every way out of it.
    virtual void ShowProgressPanel(bool visible) = 0;
    // The progress as a run begins, before the panel is shown: the window's panel then reads
    // "処理中" and its bar is 1 pixel wide.
    virtual void StartProgress() = 0;
    // The run's progress in percent, 0 to 100, after each row or column of a pass: the window's
    // panel then reads "処理中(N%)" and its bar is N pixels wide.
    virtual void SetProgress(int percent) = 0;

    // How many bytes a run may still allocate for its grid and buffers. Before it allocates, a
    // run checks what it needs against this and refuses a picture that does not fit ("not enough
    // memory for a W x H picture") rather than fail half-way or be killed by the system. The
    // default sets no limit; the front ends answer from what the machine has free.
    virtual std::uint64_t MemoryAvailable() { return UINT64_MAX; }

    // What a run asks before it allocates its grid and buffers, with the bytes it `needed`: how
    // many it may take. A host whose runs share memory (tesselka-cli -j) counts them as taken when
    // they fit, and may wait until other runs leave room; it may then throw ConversionError
    // Cancelled when the run must stop while it waits. The default answers MemoryAvailable().
    virtual std::uint64_t MemoryFor(std::uint64_t needed)
    {
        static_cast<void>(needed);
        return MemoryAvailable();
    }

    // Called as each pass of a run begins, with its name ("ReadPixels", "MergeColspan", …). The
    // front ends ignore it; tests record it.
    virtual void PassStarted(std::string_view pass) { static_cast<void>(pass); }
};

} // namespace tesselka
