#pragma once

#include "engine/run/run_host.h"

#include "cli/memory_budget.h"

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
    // The runs take their memory from `memory`, which the hosts of the runs that go at once
    // (tesselka-cli -j) share.
    TerminalHost(bool showProgress, MemoryBudget &memory)
        : m_showProgress(showProgress), m_memory(memory)
    { }
    ~TerminalHost() override;

    // Reads the picture file at `path`, or standard input for "-", counts its bytes in the shared
    // memory and decodes it into `sink`. Throws ConversionError as LoadPicture and
    // LoadStreamPicture do.
    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override;
    // Returns false once a stop signal has arrived.
    bool ProcessEvents() override;
    void ShowProgressPanel(bool visible) override;
    // The bar, with its own percentage, from the run's percent (1 at the start, as the window).
    void StartProgress() override;
    void SetProgress(int percent) override;
    // What the process may use: the machine's free memory, lowered to its limits.
    std::uint64_t MemoryAvailable() override;
    // Takes `needed` from the shared memory, waiting while other runs hold what it lacks (see
    // MemoryBudget::Share::Take); throws ConversionError Cancelled when a stop signal arrives
    // meanwhile, and MemoryBudget::Deferred when the run must start again. What it loaded and
    // took is held until GiveBackMemory.
    std::uint64_t MemoryFor(std::uint64_t needed) override;
    // Gives back what the last run took, once that run's engine is gone.
    void GiveBackMemory();

private:
    void Draw();
    void Erase();

    bool m_showProgress;
    MemoryBudget::Share m_memory;
    bool m_visible = false;
    int m_width = 0;       // 0 to 100, as the engine sets it
    int m_drawnWidth = -1; // what the terminal shows now; -1 when no bar is on the screen
};

} // namespace tesselka
