#include "ui/window_stop_signals.h"

#include "engine/output/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

namespace tesselka {

namespace {

int g_pipe[2] = {-1, -1}; // the handler writes to [1]; the notifier reads [0]

} // namespace

WindowStopSignals::WindowStopSignals(QWidget &window) : m_window(window) { }

WindowStopSignals::~WindowStopSignals() = default;

bool WindowStopSignals::Install()
{
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowStopSignals::OnSignalled);
    // The stop comes through the event loop, at the run's next yield.
    CatchStopSignals(g_pipe[1]);
    return true;
}

void WindowStopSignals::OnSignalled()
{
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) { }
    // As the close button: during a run the window goes once the run has stopped and unwound,
    // and the last window closed ends the event loop; a dialog open at this moment is left by
    // quit(), which ends every event loop of the thread.
    m_window.close();
    if (!m_window.isVisible())
        QCoreApplication::quit();
}

int WindowStopSignals::StopSignal()
{
    return CaughtStopSignal();
}

void WindowStopSignals::RaiseStopSignal()
{
    EndByCaughtStopSignal();
}

} // namespace tesselka
