#pragma once

#include "engine/context/run_host.h"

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
    // (tesselka-cli -j) share. The bar fits the terminal's width, read now and again after each
    // SIGWINCH, so that it never wraps: 50 columns, fewer in a terminal under 58 columns.
    TerminalHost(bool showProgress, MemoryBudget &memory);
    ~TerminalHost() override;

    // Reads the picture file at `path`, or standard input for "-", counts its bytes in the shared
    // memory and decodes it into `sink`. Throws ConversionError as LoadPicture and
    // LoadStreamPicture do.
    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override;
    // Returns false once a stop signal has arrived.
    bool ProcessEvents() override;
    void ShowProgressPanel(bool visible) override;
    // The bar, with its own percentage, from the run's percent (1 at the start, as the window).
    // It never moves back within a run: a pass that starts below what the last one showed leaves
    // the bar where it is until it passes it.
    void StartProgress() override;
    void SetProgress(int percent) override;
    // The words after the percentage, from the next draw on: the picture of the run when a batch
    // has several, or the batch's count with -j. Shortened to its last 24 bytes, so that
    // the line stays one line of a terminal; empty for none.
    void SetLabel(const std::string &label);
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
    int m_drawnWidth = -1; // what the terminal shows now; -1 when it is to be drawn anew
    int m_columns = 80;    // the terminal's width, as last read
    int m_barColumns = 0;  // the bar's columns in the terminal's width
    std::string m_label;   // shown after the percentage
    std::size_t m_drawnLength = 0; // the columns the line on the screen takes; 0 when none is
};

} // namespace tesselka
