#pragma once

#include <QString>

namespace tesselka {

// Why the window cannot open on `platform` (RequestedPlatform; empty for Qt's default): the X11
// platform without DISPLAY, Wayland without a compositor's socket, or Qt's default without either.
// Returns the end of "tesselka: cannot open the window: REASON", or empty when the window may
// open (other platforms, such as offscreen, are left to Qt, whose failure is caught as it happens).
QString NoDisplayReason(const QString &platform);

} // namespace tesselka
