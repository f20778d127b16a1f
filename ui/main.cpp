#include "ui/form1.h"

#include <QApplication>

#include <cstring>

namespace {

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

} // namespace

int main(int argc, char *argv[])
{
    const bool styleRequested = StyleRequested(argc, argv);
    QApplication app(argc, argv);
    if (!styleRequested)
        QApplication::setStyle(tesselka::kWindowStyle.toString());
    tesselka::Form1 form;
    form.show();
    return app.exec();
}
