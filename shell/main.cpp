/*
 * Starts the application with one running instance at a time, guarded by SingleInstance on the
 * program folder. A second start prints a notice to stderr, shows it in a box unless the platform
 * is offscreen, and exits with 1. The running instance brings its main window forward when asked.
 */
#include "ui/MainWindow.h"
#include "shell/Program.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RavudAzoro"));

    SingleInstance instance(determineProgramFolder());
    if (!instance.acquire()) {
        const QString text = QStringLiteral("RavudAzoro wurde bereits gestartet");
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        // Without a display nobody could confirm the box.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::information(nullptr, QStringLiteral("RavudAzoro"), text);
        return 1;
    }

    SystemClock clock;
    Program program(clock);
    program.create();
    instance.onActivationRequest([&program] {
        TForm1& w = *program.Form1;
        // Clears only the minimized flag, so a maximized state is kept.
        w.setWindowState((w.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w.show();
        w.raise();
        w.activateWindow();
    });
    program.Form1->show();
    return QApplication::exec();
}
