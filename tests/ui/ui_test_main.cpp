#include "ui/form1.h"

#include <QApplication>

int RunChooserTests(int argc, char *argv[]);
int RunCommandLineTests(int argc, char *argv[]);
int RunCreateMenuTests(int argc, char *argv[]);
int RunForm1Tests(int argc, char *argv[]);
int RunPathMessageTests(int argc, char *argv[]);

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The style the program uses, so that the tests see the window the user sees.
    QApplication::setStyle(tesselka::kWindowStyle.toString());
    int failures = 0;
    failures += RunChooserTests(argc, argv);
    failures += RunForm1Tests(argc, argv);
    failures += RunCreateMenuTests(argc, argv);
    failures += RunPathMessageTests(argc, argv);
    failures += RunCommandLineTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
