#include "ui/app_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

using namespace Qt::StringLiterals;

// The icon's resource lives in a static library of its own (data/CMakeLists.txt); naming it here
// keeps the linker from dropping it. The macro cannot be used inside a namespace.
static void InitIconResource()
{
    Q_INIT_RESOURCE(tesselka_icon);
}

namespace tesselka {

void SetApplicationIdentity()
{
    QCoreApplication::setApplicationName(u"tesselka"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSELKA_VERSION));
    QGuiApplication::setDesktopFileName(kDesktopFileName.toString());
}

QIcon ApplicationIcon()
{
    // The PNG renderings of data/icons/tesselka.svg (see data/CMakeLists.txt): Qt reads PNG
    // without its SVG module, and each size is drawn for its own pixel grid.
    InitIconResource();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

} // namespace tesselka
