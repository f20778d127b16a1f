#pragma once

#include <QStringList>

namespace tesselka {

// The arguments that are left for this program once QApplication has taken out Qt's own options
// (-platform NAME, -style=NAME, -reverse, …, with one dash or two), so that the command line can be
// read, and refused, before QApplication exists: it needs a display, and a bad command line must
// be told as such without one. Everything after "--" is left as it is.
QStringList WithoutQtOptions(const QStringList &arguments);

// The platform a start asks for: the value of its last -platform option, else QT_QPA_PLATFORM;
// empty when neither names one.
QString RequestedPlatform(const QStringList &arguments);

} // namespace tesselka
