#pragma once

#include "platform/Clock.h"
#include "platform/db/Database.h"
#include "platform/net/Http.h"
#include "platform/text/IniFile.h"

#include <QDateTime>
#include <QString>
#include <memory>

// The run-wide values of the program, passed to whoever needs them.
// Folder values end with "/".
struct AppContext {
    explicit AppContext(const Clock& c) : clock(&c) {}

    const Clock* clock;
    QDateTime now() const { return clock->now(); }

    // Program folder and the files the frame keeps there.
    QString Programmpfad;
    QString Logpfad;
    QString Einstellungsdatenbank;
    QString FormIniDatei;
    QString GridIniDatei;
    std::unique_ptr<IniFile> ProgrammIni;

    // Data folders, set by every start-up step.
    QString Datenpfad;
    QString ExportShopArtikelpfad;
    QString Artikeldateienpfad;
    QString BelegePDFpfad;
    QString Rechnungenpfad;

    // ERP connection.
    db::ConnectionValues Verbindung;
    QString Verbindungstext;
    bool SQLServerModus = false;

    // Schedule of unattended runs.
    QDateTime LetzterLauf;
    int Intervall = 30;
    int AutomatikModus = 0;
    QTime Abschaltzeit{0, 0};
    int Automatiklauf = 0;
    QDateTime NaechsterLauf;

    // What the internet check returned.
    QString IPAdresse;
};

// The settings of every shop transfer: the CA file of the program folder, and the limit on a
// whole request from "RavudAzoro.ini", section "Uebertragung", key "Gesamtzeit" (seconds;
// 300 when missing or not a positive number).
http::Options transferOptions(const AppContext& ctx);

// The program folder: RAVUDAZORO_HOME when set, else the folder of the program file when it
// is writable, else a per-user data folder. Always ends with "/".
QString determineProgramFolder();
