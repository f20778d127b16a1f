#pragma once

#include "engine/context/run_host.h"
#include "engine/run/conversion.h"

#include <QElapsedTimer>

class QLabel;
class QWidget;

namespace tesselka {

class PictureBox;

// How often a run started from the window hands control to the window's event processing.
struct RunPacing
{
    int yieldInterval = kYieldInterval; // engine yields per call of RunHost::ProcessEvents
    int minEventIntervalMs = 10;        // pending events are processed at most this often
};

// The window's side of a run: the picture goes into the preview box, events are processed on the
// window's own thread, and the progress panel shows the run's text and bar. Closing the window
// during a run asks the run to stop through RequestStop().
class WindowRunHost final : public RunHost
{
public:
    // The widgets belong to the window and outlive the host's use of them.
    WindowRunHost(PictureBox *picture, QWidget *panel, QLabel *text, QWidget *barFill,
                  int minEventIntervalMs);

    // Decodes with the picture loader into the run's Color plane and shows the same pixels in the
    // preview box. Throws what LoadPicture (picture_loader.h) throws.
    void LoadPicture(const std::filesystem::path &path, PictureSink &sink) override;
    // Processes pending events unless that was done less than the minimum interval ago; returns
    // false once a stop has been asked for.
    bool ProcessEvents() override;
    void ShowProgressPanel(bool visible) override;
    // The panel's text ("処理中", then "処理中(N%)") and its bar, N pixels wide, 1 at the start.
    void StartProgress() override;
    void SetProgress(int percent) override;
    // What the machine has free.
    std::uint64_t MemoryAvailable() override;

    // The run in progress stops at its next yield. Cleared by ClearStop() before a run begins.
    void RequestStop() { m_stopRequested = true; }
    void ClearStop() { m_stopRequested = false; }

private:
    PictureBox *m_picture;
    QWidget *m_panel;
    QLabel *m_text;
    QWidget *m_barFill;
    int m_minEventIntervalMs;
    QElapsedTimer m_sinceEvents;
    bool m_stopRequested = false;
};

} // namespace tesselka
