#pragma once

#include "core/SelfUpdate.h"
#include "core/SupportFiles.h"

#include <QString>

struct AppContext;
class Log;
class TDM2;
class TDatabaseChecker;

// What the start-up step needs of the main window, with its download dialog and update wizard.
class StartupView : public DownloadView, public UpdateView {
public:
    virtual void setStatusPanel(int index, const QString& html) = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setInfoPanel(const QString& html) = 0;
    // The connection-settings dialog, modal; returns when it has been closed. Shown after a
    // failed connection, closing it asks whether to end the program: false when the person
    // chose that and the program is ending.
    virtual bool showConnectionDialog(bool afterFailure) = 0;
    virtual void showChangelog(const QString& text) = 0;
    virtual void hideChangelog() = 0;
    // Arms the schedule's alarm from the values just read.
    virtual void alarmsetzen() = 0;
};

// Program folders and the files the frame keeps, set when the main window is created.
void setupProgramFolders(AppContext& ctx);

// Start-up of the program: program folders, the settings, the ERP connection and the
// steps that follow a successful connection.
class Startup {
public:
    Startup(AppContext& ctx, Log& log, TDM2& dm, TDatabaseChecker& checker, StartupView& view);

    // First show of the main window.
    void FormShow();
    // The start-up step: settings, schedule, ERP connection (asking for settings until one
    // succeeds), then the connected block and the change-log check.
    void Timer1Timer();
    // Connection-settings dialog with the ERP connection closed, then a new start-up step.
    void ActNetzwerkeinstellungenExecute();
    void ActChangelogExecute();

private:
    void readConfiguration();
    bool connectErp();
    void connectedBlock();
    void changelogCheck();

    AppContext& ctx_;
    Log& log_;
    TDM2& dm_;
    TDatabaseChecker& checker_;
    StartupView& view_;
    // The settings row was appended by this start-up step: the first start of the program.
    bool freshSettings_ = false;
};
