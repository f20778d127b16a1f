// The window as main() sets it up for the signals that end a program, driven without a user: it
// opens offscreen, puts the picture given as its one argument in the path box and presses
// "Create" once. The tests send it a signal while its run writes the page, and look at what it
// leaves and how it ends. Without a signal it ends with status 0 after the run.

#include "ui/form1.h"
#include "ui/window_stop_signals.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tesselka::Form1 form;
    tesselka::WindowStopSignals stopSignals(form);
    if (!stopSignals.Install())
        return 1;
    form.show();
    form.findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, &form, [&form] {
        form.findChild<QPushButton *>(QStringLiteral("Command1"))->click(); // the whole run
        QCoreApplication::quit();
    });
    const int status = app.exec();
    tesselka::WindowStopSignals::RaiseStopSignal();
    return status;
}
