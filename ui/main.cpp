#include "engine/system_reason.h"
#include "ui/app_identity.h"
#include "ui/form1.h"
#include "ui/no_display.h"
#include "ui/qt_options.h"
#include "ui/window_command_line.h"
#include "ui/window_stop_signals.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Whether this start names a style of its own: "-style NAME", "-style=NAME" (one or two dashes)
// or QT_STYLE_OVERRIDE.
bool StyleRequested(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strncmp(argument, "--", 2) == 0)
            ++argument;
        if (std::strcmp(argument, "-style") == 0 || std::strncmp(argument, "-style=", 7) == 0)
            return true;
    }
    return false;
}

QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Prints `text` on stdout; a failed write (a closed pipe, a full disk) is an error, not a quiet
// success.
int PrintOut(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    errno = 0;
    const bool written
        = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout)
            == static_cast<size_t>(bytes.size())
        && std::fflush(stdout) == 0;
    if (written)
        return 0;
    std::fprintf(stderr, "tesselka: cannot write standard output: %s\n",
                 tesselka::SystemReason(errno != 0 ? errno : EIO).c_str());
    return kExitFailure;
}

int UsageError(const QString &error)
{
    std::fprintf(stderr, "tesselka: %s\nTry 'tesselka --help' for more information.\n",
                 error.toLocal8Bit().constData());
    return kExitUsage;
}

int CannotOpenTheWindow(const QString &reason)
{
    std::fprintf(stderr, "tesselka: cannot open the window: %s\n", reason.toLocal8Bit().constData());
    return kExitFailure;
}

// Qt's messages while QApplication starts: held back, so that a platform that cannot start
// (a display that is set but not there) ends the program with one line of its own instead of
// Qt's lines and an abort.
struct StartMessage
{
    QString text;      // the message alone
    QByteArray shown;  // as Qt would have printed it
};
std::vector<StartMessage> g_startMessages;

void OnStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        // The platform's own warning says what went wrong ("could not connect to display :9");
        // Qt's closing message only that no platform started.
        const QString reason = g_startMessages.empty() ? message : g_startMessages.front().text;
        CannotOpenTheWindow(reason.section(u'\n', 0, 0));
        std::_Exit(kExitFailure);
    }
    g_startMessages.push_back({message, qFormatLogMessage(type, context, message).toLocal8Bit()});
}

// The messages held back, once QApplication has started.
void ReleaseStartMessages()
{
    qInstallMessageHandler(nullptr);
    for (const StartMessage &message : g_startMessages)
        std::fprintf(stderr, "%s\n", message.shown.constData());
    g_startMessages.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    using Request = tesselka::WindowCommandLine::Request;
    tesselka::SetApplicationIdentity();

    // --help and --version are answered before QApplication exists: it needs a display, and
    // they must work in a terminal without one, as help2man runs them at build time.
    const QStringList given = ArgumentsOf(argc, argv);
    const tesselka::WindowCommandLine asked = tesselka::ReadWindowCommandLine(given);
    if (asked.request == Request::Help)
        return PrintOut(tesselka::WindowHelpText(QFileInfo(given.value(0)).fileName()));
    if (asked.request == Request::Version)
        return PrintOut(tesselka::WindowVersionText());
    if (asked.request == Request::HelpAll) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen"); // Qt lists its options without showing a thing
        // Qt's usage line names the program as it was started: by its name, not its path.
        static QByteArray name = QFileInfo(given.value(0)).fileName().toLocal8Bit();
        argv[0] = name.data();
    } else {
        // Before QApplication, which needs a display: a bad command line is told as such, and a
        // missing display in one line, wherever the program is started.
        const tesselka::WindowCommandLine own
            = tesselka::ReadWindowCommandLine(tesselka::WithoutQtOptions(given));
        if (own.request == Request::UsageError)
            return UsageError(own.error);
        const QString noDisplay = tesselka::NoDisplayReason(tesselka::RequestedPlatform(given));
        if (!noDisplay.isEmpty())
            return CannotOpenTheWindow(noDisplay);
    }

    const bool styleRequested = StyleRequested(argc, argv);
    qInstallMessageHandler(OnStartMessage);
    QApplication app(argc, argv);
    ReleaseStartMessages();
    if (asked.request == Request::HelpAll)
        tesselka::ShowHelpWithQtOptions();
    // Now without Qt's own options, which QApplication has taken out.
    const tesselka::WindowCommandLine line
        = tesselka::ReadWindowCommandLine(QCoreApplication::arguments());
    if (line.request == Request::UsageError)
        return UsageError(line.error);

    if (!styleRequested)
        QApplication::setStyle(tesselka::kWindowStyle.toString());
    QApplication::setWindowIcon(tesselka::ApplicationIcon());
    tesselka::Form1 form;
    // A signal that would end the program closes the window first, so that a run leaves no
    // temporary file; then the program ends by the signal.
    tesselka::WindowStopSignals stopSignals(form);
    stopSignals.Install();
    if (!line.picture.isEmpty())
        form.OpenPicture(line.picture);
    form.show();
    const int status = app.exec();
    tesselka::WindowStopSignals::RaiseStopSignal();
    return status;
}
