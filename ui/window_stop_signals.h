#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace tesselka {

// The signals that end a program by default (kStopSignals: SIGTERM from a session's end, SIGHUP
// from a closed terminal, Ctrl-C in the terminal that started the window, the limits' signals, a
// kill), for the window. The first of them closes `window` as its close button would: a run in
// progress stops at its next yield and writes nothing, so that no temporary file stays behind,
// also the named one of a file system without unnamed files; then the event loop ends, and
// RaiseStopSignal ends the program by that signal. A second one ends the program at once, once
// the named temporary files are removed (RemoveTemporaryFilesBeforeExit).
//
// The handlers only write to a pipe; the window hears of it in its event loop (and in the run's
// processing of events) through a socket notifier. One per program; call Install once, early in
// main, after QApplication is made.
class WindowStopSignals final : public QObject
{
    Q_OBJECT

public:
    explicit WindowStopSignals(QWidget &window);
    ~WindowStopSignals() override;
    WindowStopSignals(const WindowStopSignals &) = delete;
    WindowStopSignals &operator=(const WindowStopSignals &) = delete;

    // Installs the handlers (but for a signal the program was started with ignored, as nohup
    // starts it with SIGHUP). False when the pipe cannot be made; the signals then end the
    // program as they would without handlers.
    bool Install();

    // The signal that asked the window to close, or 0 while none has.
    static int StopSignal();

    // Ends the program the way the stop signal would have; returns at once while there was none.
    static void RaiseStopSignal();

private:
    void OnSignalled();

    QWidget &m_window;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tesselka
