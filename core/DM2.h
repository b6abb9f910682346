#pragma once

#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>
#include <QTime>

struct AppContext;

// The settings row "Mandant01" of LOCALSYSDAT.
struct LocalSysdat {
    QString Mandant;
    QString SQLSERVER;
    QString SQLBENUTZER;
    QString SQLPASSWORT;
    QString SQLDATENBANKNAME;
    QString SQLDRIVER;
    QString PFADDATABASE;

    db::ConnectionValues connectionValues() const
    {
        return {SQLSERVER, SQLDATENBANKNAME, SQLBENUTZER, SQLPASSWORT, SQLDRIVER};
    }
};

// The schedule row of PTIMER.
struct PTimerRow {
    int Automatik = 0;
    QDateTime LETZTERLAUF;
    int INTERVALL = 30;
    QTime AUTOMATISCHBEENDENUM{0, 0};
};

// What the program reads of the ERP's one-row system data (sysdat).
struct ErpSysdat {
    QString Laenderkuerzel;
    double MWST01 = 0;
    double MWST02 = 0;
    double MWST03 = 0;
    QString KuerzelRechnung;
    QString Email;
};

// The data module: the ERP connection and the local settings database.
class TDM2 {
public:
    static constexpr auto kMandant = "Mandant01";
    // What a fresh settings row connects to: the embedded ERP file in the program folder.
    static constexpr auto kEmbeddedDriver = "SQLite";
    static constexpr auto kEmbeddedFile = "VedirAdedar.db";

    explicit TDM2(AppContext& ctx) : ctx_(ctx) {}

    db::Connection ADOConnection1{QStringLiteral("ADOConnection1")};
    db::Connection FDConnection1{QStringLiteral("FDConnection1")};

    // Opens the settings file (created readable by the user only); throws db::DbError.
    void connectSettings();
    void disconnectSettings() { FDConnection1.close(); }

    // Runs one statement on the settings file; false when it was refused.
    bool Fbefehl(const QString& tempsql);
    // Creates or extends LOCALSYSDAT and PTIMER.
    void Fdatenbankcheck();

    // The row "Mandant01", appended with the embedded default when missing.
    // `appended` tells whether the row was missing and has just been appended.
    LocalSysdat readLocalsysdat(bool* appended = nullptr);
    void postLocalsysdat(const LocalSysdat& row);

    // The first schedule row in key order, appended with the default row when the table is empty.
    PTimerRow readPtimer();
    // Edit and post of that row. Automatik is the row's key, so switching it rewrites the key.
    void postPtimerEinstellungen(int automatik, int intervall, const QTime& abschaltzeit);
    void postPtimerLetzterLauf(const QDateTime& letzterLauf);
    // Builds the connection text from the run-wide values and connects; throws db::DbError.
    // A missing embedded ERP file is made and laid out only when `createEmbedded` (the fresh
    // settings row of a first start); otherwise the connection fails.
    void connectErp(bool createEmbedded = false);
    // Reads the ERP's system data into tableSysdat (empty values when it has no row).
    void openSysdat();
    ErpSysdat tableSysdat;

private:
    AppContext& ctx_;
};

// The settings connection for one use: opened here, closed at the end unless it was open
// already (the connection-settings dialog keeps it open while it is shown).
class SettingsSession {
public:
    explicit SettingsSession(TDM2& dm) : dm_(dm), wasOpen_(dm.FDConnection1.isOpen())
    {
        if (!wasOpen_)
            dm_.connectSettings();
    }
    ~SettingsSession()
    {
        if (!wasOpen_)
            dm_.disconnectSettings();
    }
    SettingsSession(const SettingsSession&) = delete;
    SettingsSession& operator=(const SettingsSession&) = delete;

private:
    TDM2& dm_;
    bool wasOpen_;
};
