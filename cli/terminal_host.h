#pragma once

#include "engine/run_host.h"

#include <filesystem>
#include <string>

namespace tesselka {

// The RunHost of tesselka-cli: pictures come from the picture loader, the progress panel is a bar
// on stderr, and the run stops when SIGINT or SIGTERM has arrived (see stop_signal.h).
class TerminalHost : public RunHost
{
public:
    // Draws the bar only when `showProgress` is true; the caller decides (stderr is a terminal and
    // --quiet was not given), so that logs and pipes never receive carriage returns.
    // `sharedBy` runs go at once (tesselka-cli -j), so each may take that share of the free memory.
    explicit TerminalHost(bool showProgress, int sharedBy = 1)
        : m_showProgress(showProgress), m_sharedBy(sharedBy > 0 ? sharedBy : 1)
    { }
    ~TerminalHost() override;

    // Reads the picture file at `path`, or standard input for "-". Throws ConversionError as
    // LoadPicture and LoadStreamPicture do.
    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override;
    // Returns false once a stop signal has arrived.
    bool ProcessEvents() override;
    void ShowProgressPanel(bool visible) override;
    // The window's text is not shown: the bar carries its own percentage.
    void SetProgressText(const std::string &text) override;
    void SetProgressBarWidth(int pixels) override;
    // The machine's free memory, divided among the runs that go at once.
    std::uint64_t MemoryAvailable() override;

private:
    void Draw();
    void Erase();

    bool m_showProgress;
    int m_sharedBy;
    bool m_visible = false;
    int m_width = 0;       // 0 to 100, as the engine sets it
    int m_drawnWidth = -1; // what the terminal shows now; -1 when no bar is on the screen
};

} // namespace tesselka
