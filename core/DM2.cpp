/*
 * Runs the data module's database work over two connections: FDConnection1 on the local SQLite
 * settings file, which holds the LOCALSYSDAT connection row and the PTIMER schedule row, and
 * ADOConnection1 on the ERP. The settings must be open, through connectSettings or a
 * SettingsSession, before Fdatenbankcheck and the read and post methods run. Both readers append a
 * default row when theirs is missing. connectErp must succeed before openSysdat reads the ERP's
 * sysdat row.
 */
#include "core/DM2.h"

#include "core/AppContext.h"
#include "core/EmbeddedErp.h"
#include "platform/Files.h"

#include <QFile>
#include <QSqlQuery>

namespace {

// Keeps the hours, minutes and seconds of a stored date-time and drops the date and milliseconds;
// an empty or invalid value reads as midnight, which is also PTimerRow's default.
QTime timeOfDay(const QVariant& v)
{
    const QDateTime t = db::toDateTime(v);
    return t.isValid() ? QTime(t.time().hour(), t.time().minute(), t.time().second()) : QTime(0, 0);
}

// Puts a time of day on the fixed date 1899-12-30 for the DATETIME column; 17:30:00 is stored as
// 1899-12-30 17:30:00, and timeOfDay reads it back as 17:30:00.
QDateTime onTimeBase(const QTime& t)
{
    return QDateTime(QDate(1899, 12, 30), QTime(t.hour(), t.minute(), t.second()));
}

} // namespace

void TDM2::connectSettings()
{
    const QString file = ctx_.Einstellungsdatenbank;
    // Creates an empty file when there is none, so makePrivate has a file to narrow before the
    // connection opens it.
    if (!QFile::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    files::makePrivate(file);
    FDConnection1.open({QString(), file, QString(), QString(), QStringLiteral("SQLite")}, QString());
}

bool TDM2::Fbefehl(const QString& tempsql)
{
    return FDConnection1.tryExec(tempsql);
}

void TDM2::Fdatenbankcheck()
{
    // Every statement goes through Fbefehl, whose refusal is ignored. On an existing file the
    // CREATE TABLEs and the added column are refused and nothing changes, so this can run at each
    // start.
    Fbefehl(QStringLiteral("CREATE TABLE LOCALSYSDAT (Mandant NVARCHAR(50) NOT NULL PRIMARY KEY, ")
            + QStringLiteral("SQLSERVER NVARCHAR(150), ") + QStringLiteral("SQLBENUTZER NVARCHAR(50), ")
            + QStringLiteral("SQLPASSWORT NVARCHAR(50), ") + QStringLiteral("SQLDATENBANKNAME NVARCHAR(50), ")
            + QStringLiteral("SQLDRIVER NVARCHAR(50), ") + QStringLiteral("PFADDATABASE NVARCHAR(200))"));
    Fbefehl(QStringLiteral("CREATE TABLE PTIMER (Automatik INTEGER NOT NULL PRIMARY KEY, ")
            + QStringLiteral("LETZTERLAUF DATETIME, ") + QStringLiteral("INTERVALL INTEGER)"));
    Fbefehl(QStringLiteral("ALTER TABLE PTIMER ADD AUTOMATISCHBEENDENUM DATETIME"));
}

LocalSysdat TDM2::readLocalsysdat(bool* appended)
{
    if (appended)
        *appended = false;
    const QString mandant = QString::fromLatin1(kMandant);
    QSqlQuery q = FDConnection1.exec(
        QStringLiteral("SELECT Mandant, SQLSERVER, SQLBENUTZER, SQLPASSWORT, SQLDATENBANKNAME, SQLDRIVER, "
                       "PFADDATABASE FROM LOCALSYSDAT WHERE Mandant = ?"),
        {mandant});
    if (q.next()) {
        return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                q.value(4).toString(), q.value(5).toString(), q.value(6).toString()};
    }
    // With no row, the default aims at the embedded ERP file and leaves server, user, password and
    // PFADDATABASE empty.
    LocalSysdat fresh;
    fresh.Mandant = mandant;
    fresh.SQLDRIVER = QString::fromLatin1(kEmbeddedDriver);
    fresh.SQLDATENBANKNAME = QString::fromLatin1(kEmbeddedFile);
    FDConnection1.exec(QStringLiteral("INSERT INTO LOCALSYSDAT (Mandant, SQLDRIVER, SQLDATENBANKNAME) VALUES (?, ?, ?)"),
                       {fresh.Mandant, fresh.SQLDRIVER, fresh.SQLDATENBANKNAME});
    if (appended)
        *appended = true;
    return fresh;
}

void TDM2::postLocalsysdat(const LocalSysdat& row)
{
    // Writes every field except the key; row.Mandant picks the row, so a row from readLocalsysdat
    // updates itself.
    FDConnection1.exec(QStringLiteral("UPDATE LOCALSYSDAT SET SQLSERVER = ?, SQLBENUTZER = ?, SQLPASSWORT = ?, "
                                      "SQLDATENBANKNAME = ?, SQLDRIVER = ?, PFADDATABASE = ? WHERE Mandant = ?"),
                       {row.SQLSERVER, row.SQLBENUTZER, row.SQLPASSWORT, row.SQLDATENBANKNAME, row.SQLDRIVER,
                        row.PFADDATABASE, row.Mandant});
}

PTimerRow TDM2::readPtimer()
{
    // Only the row with the lowest Automatik is used, which is the same row kFirstPtimerRow makes
    // the updates write.
    QSqlQuery q = FDConnection1.exec(QStringLiteral(
        "SELECT Automatik, LETZTERLAUF, INTERVALL, AUTOMATISCHBEENDENUM FROM PTIMER ORDER BY Automatik LIMIT 1"));
    PTimerRow row;
    if (q.next()) {
        row.Automatik = q.value(0).toInt();
        row.LETZTERLAUF = db::toDateTime(q.value(1));
        row.INTERVALL = q.value(2).toInt();
        row.AUTOMATISCHBEENDENUM = timeOfDay(q.value(3));
        return row;
    }
    // The appended row keeps PTimerRow's defaults (key 0, interval 30, midnight), with the last
    // run set one day before the clock's now.
    row.LETZTERLAUF = ctx_.now().addDays(-1);
    FDConnection1.exec(QStringLiteral("INSERT INTO PTIMER (Automatik, LETZTERLAUF, INTERVALL, AUTOMATISCHBEENDENUM) "
                                      "VALUES (?, ?, ?, ?)"),
                       {row.Automatik, row.LETZTERLAUF, row.INTERVALL, onTimeBase(row.AUTOMATISCHBEENDENUM)});
    return row;
}

namespace {

// Targets whichever row has the lowest key when the update runs, which is the row readPtimer
// returns.
const QString kFirstPtimerRow = QStringLiteral(" WHERE Automatik = (SELECT MIN(Automatik) FROM PTIMER)");

} // namespace

void TDM2::postPtimerEinstellungen(int automatik, int intervall, const QTime& abschaltzeit)
{
    FDConnection1.exec(QStringLiteral("UPDATE PTIMER SET Automatik = ?, INTERVALL = ?, AUTOMATISCHBEENDENUM = ?")
                           + kFirstPtimerRow,
                       {automatik, intervall, onTimeBase(abschaltzeit)});
}

void TDM2::postPtimerLetzterLauf(const QDateTime& letzterLauf)
{
    FDConnection1.exec(QStringLiteral("UPDATE PTIMER SET LETZTERLAUF = ?") + kFirstPtimerRow, {letzterLauf});
}

void TDM2::connectErp(bool createEmbedded)
{
    ADOConnection1.close();
    // Verbindungstext is set before any check, so it names the new target even when connecting
    // then fails.
    ctx_.Verbindungstext = db::connectionText(ctx_.Verbindung, ctx_.Programmpfad);
    // A mistyped file name connects to nothing and leaves no empty file behind.
    const QString missing = erp::missingEmbeddedFile(ctx_.Verbindung, ctx_.Programmpfad);
    if (!missing.isEmpty() && !createEmbedded)
        throw db::DbError(erp::missingFileText(missing).toStdString());
    ADOConnection1.open(ctx_.Verbindung, ctx_.Programmpfad);
    // Runs only after opening, on the open connection; it does nothing when the file already holds
    // tables.
    if (createEmbedded)
        erp::createEmbeddedWhenEmpty(ADOConnection1);
}

void TDM2::openSysdat()
{
    QSqlQuery q = ADOConnection1.exec(ADOConnection1.limitRows(
        QStringLiteral("SELECT Laenderkuerzel, MWST01, MWST02, MWST03, KuerzelRechnung, Email FROM sysdat"), 1));
    // Cleared first, so an ERP without a sysdat row leaves empty texts and zero rates instead of
    // the values of an earlier read.
    tableSysdat = {};
    if (q.next()) {
        tableSysdat = {q.value(0).toString(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
                       q.value(4).toString(), q.value(5).toString()};
    }
}
