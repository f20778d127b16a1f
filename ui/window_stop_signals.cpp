#include "ui/window_stop_signals.h"

#include "engine/output/replacing_file.h"
#include "engine/output/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <csignal> // with sigaction(), which POSIX adds to it

namespace tesselka {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
int g_pipe[2] = {-1, -1}; // the handler writes to [1]; the notifier reads [0]

void RestoreDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

extern "C" void OnWindowStopSignal(int signalNumber, siginfo_t *info, void *)
{
    // A write to a pipe nobody reads (the kernel names this process as the sender) fails with
    // EPIPE, which the writer reports; only a SIGPIPE that is sent stops the window.
    if (signalNumber == SIGPIPE && info != nullptr && info->si_code == SI_USER
        && info->si_pid == getpid())
        return;
    if (g_stopSignal != 0) {
        RemoveTemporaryFilesBeforeExit();
        RestoreDefault(signalNumber);
        raise(signalNumber);
        return;
    }
    g_stopSignal = signalNumber;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(g_pipe[1], &byte, 1);
}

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
    HandleStopSignals(OnWindowStopSignal);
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
    return g_stopSignal;
}

void WindowStopSignals::RaiseStopSignal()
{
    const int signalNumber = g_stopSignal;
    if (signalNumber == 0)
        return;
    RestoreDefault(signalNumber);
    raise(signalNumber);
}

} // namespace tesselka
