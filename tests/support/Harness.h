#pragma once

#include "core/CoreObjects.h"
#include "core/DM2.h"
#include "core/Startup.h"
#include "platform/Clock.h"
#include "shell/Program.h"
#include "ui/MainWindow.h"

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

// A temporary program folder with a fixed clock, where no test reaches the maker's servers.
class TestFolder {
public:
    static QDateTime defaultStart() { return QDateTime(QDate(2026, 12, 10), QTime(10, 0, 17)); }

    explicit TestFolder(const QDateTime& start);

    QString home() const { return home_.path(); }
    // The lines of the day file of the clock's date, oldest first.
    QStringList logLines() const;
    // The day file's lines from the last one that starts with `start` on, without the time.
    QStringList logFrom(const QString& start) const;

    TempHome home_;
    FixedClock clock;
};

// The whole program on a temporary folder, its main window offscreen.
class Harness : public TestFolder {
public:
    explicit Harness(const QDateTime& start = defaultStart());

    // Shows the main window and runs the start-up step at once.
    void start();
    // Settings written before the first start (the settings file is created when missing); an
    // embedded ERP file that the row names is laid out when missing, as a first start does.
    void seedSettings(const LocalSysdat& row);

    QStringList memoLines() const;

    Program program;
    TForm1& form() { return *program.Form1; }
    TDM2& dm() { return *program.DM2; }
};

// The program's logic without any window: context, log, data module with the settings file
// and the embedded ERP, helper module and schema upgrade, as a start-up step leaves them.
class Headless : public TestFolder, public StartupView {
public:
    explicit Headless(const QDateTime& start = defaultStart());
    ~Headless() override;

    // The start-up step; a connection that fails raises, since nobody could change the settings.
    void start();

    CoreObjects program;
    TDM2& dm() { return *program.DM2; }
    // What the update wizard showed, and whether it asked for the restart.
    QStringList updateTexts;
    bool restartAsked = false;

private:
    void setStatusPanel(int, const QString&) override {}
    void setCaption(const QString&) override {}
    void setInfoPanel(const QString&) override {}
    bool showConnectionDialog(bool afterFailure) override;
    void showChangelog(const QString&) override {}
    void hideChangelog() override {}
    void alarmsetzen() override {}
    void downloadStarted(const QString&, const QString&, const QString&) override {}
    void downloadFinished(bool) override {}
    void updateStatus(const QString& text) override { updateTexts.append(text); }
    void restartRequired() override { restartAsked = true; }

    std::unique_ptr<Startup> startup_;
};
