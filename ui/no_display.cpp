#include "ui/no_display.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace tesselka {

namespace {

bool X11Display()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// A Wayland client without WAYLAND_DISPLAY connects to "wayland-0" in XDG_RUNTIME_DIR.
bool WaylandDisplay()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(u"wayland-0"_s));
}

} // namespace

QString NoDisplayReason(const QString &platform)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // QT_QPA_PLATFORM may list platforms to try in turn, each with parameters after a colon.
    const QStringList tried = platform.split(u';', Qt::SkipEmptyParts);
    for (const QString &entry : tried.isEmpty() ? QStringList{QString()} : tried) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name.isEmpty() ? X11Display() || WaylandDisplay()
            : name == u"xcb"_s ? X11Display()
            : name.startsWith(u"wayland"_s) ? WaylandDisplay()
                                            : true)
            return {};
    }
    return u"no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "tesselka-cli converts without one"_s;
#else
    static_cast<void>(platform);
    return {};
#endif
}

} // namespace tesselka
