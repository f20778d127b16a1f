#pragma once

#include <QString>
#include <QStringList>

namespace tesselka {

// What a start of the window asks for: `tesselka [PICTURE]`, or its help or version.
struct WindowCommandLine
{
    enum class Request {
        Window,     // open the window, with `picture` in it when one is given
        Help,       // print WindowHelpText() and exit
        HelpAll,    // that with Qt's own options too: see ShowHelpWithQtOptions()
        Version,    // print WindowVersionText() and exit
        UsageError, // print `error` and exit with status 2
    };
    Request request = Request::Window;
    QString picture; // as given; empty when none is
    QString error;   // one line for a person, for UsageError
};

// Reads the program's arguments (its own name first). --help and --version win over everything
// else, errors included, so that they can be read before QApplication takes out Qt's own options
// (-platform, -style, …): a start that asks for neither is read again afterwards, when only this
// program's options are left, and unknown options and a second picture are errors then.
WindowCommandLine ReadWindowCommandLine(const QStringList &arguments);

// The text of --help: usage, what the program does, its options and its argument. `programName`
// is the name the program was started by, without its folder, so that the manual page made from
// the help names the program as a user types it.
QString WindowHelpText(const QString &programName);

// Prints the help with Qt's own options, as Qt's --help-all does, and exits. Qt knows those
// options only once QApplication exists.
[[noreturn]] void ShowHelpWithQtOptions();

// The text of --version in the GNU form: the name and the version, on one line.
QString WindowVersionText();

} // namespace tesselka
