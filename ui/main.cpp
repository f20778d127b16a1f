#include "ui/app_identity.h"
#include "ui/form1.h"
#include "ui/window_command_line.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    std::fprintf(stderr, "tesselka: cannot write to standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return kExitFailure;
}

int UsageError(const QString &error)
{
    std::fprintf(stderr, "tesselka: %s\nTry 'tesselka --help' for more information.\n",
                 error.toLocal8Bit().constData());
    return kExitUsage;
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
    if (asked.request == Request::HelpAll && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // Qt lists its options without showing a thing

    const bool styleRequested = StyleRequested(argc, argv);
    QApplication app(argc, argv);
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
    if (!line.picture.isEmpty())
        form.OpenPicture(line.picture);
    form.show();
    return app.exec();
}
