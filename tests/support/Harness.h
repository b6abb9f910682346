#pragma once

#include "core/DM2.h"
#include "ui/MainWindow.h"
#include "shell/Program.h"
#include "platform/Clock.h"

#include <QStringList>
#include <QTemporaryDir>

// A temporary program folder (RAVUDAZORO_HOME) for one test.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const; // with trailing "/"

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// The whole program on a temporary folder with a fixed clock, its main window offscreen.
class Harness {
public:
    explicit Harness(const QDateTime& start = QDateTime(QDate(2026, 12, 10), QTime(10, 0, 17)));

    // Shows the main window and runs the start-up step at once.
    void start();
    // Settings written before the first start (the settings file is created when missing).
    void seedSettings(const LocalSysdat& row);

    QString home() const { return home_.path(); }
    // The lines of the day file of the clock's date, oldest first.
    QStringList logLines() const;
    QStringList memoLines() const;

    TempHome home_;
    FixedClock clock;
    Program program;
    TForm1& form() { return *program.Form1; }
    TDM2& dm() { return *program.DM2; }
};
