#pragma once

#include <QIcon>
#include <QStringView>

namespace tesselka {

// The program's id on the desktop: the name of its desktop entry (without ".desktop"), of its
// icon in the icon theme and of its AppStream metadata, in the reverse-DNS form that freedesktop
// asks for. The window system matches the running window to the desktop entry by it.
inline constexpr QStringView kDesktopFileName = u"io.github.tesselka.Tesselka";

// Sets the application's name ("tesselka"), version and desktop file name. Only static setters
// are used, so it works before the application object exists, for --help and --version.
void SetApplicationIdentity();

// The program's icon, built into the program in every size the icon theme gets, so that the
// window shows it whether or not the program is installed.
QIcon ApplicationIcon();

} // namespace tesselka
