/*
 * Brings the program up. setupProgramFolders fixes paths relative to the program folder, and
 * FormShow logs the start and checks the support files. Timer1Timer repeats reading the
 * configuration and connecting to the ERP database until a connection succeeds or the connection
 * dialog is cancelled. It then runs the connected block (paths from sysdat, the info panel, the
 * self-update check) and shows the changelog when that file has changed.
 */
#include "core/Startup.h"

#include "core/AppContext.h"
#include "core/DM2.h"
#include "core/DatabaseChecker.h"
#include "core/InternetCheck.h"
#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/text/GermanFormat.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

void setupProgramFolders(AppContext& ctx)
{
    ctx.Programmpfad = determineProgramFolder();
    // The current folder becomes the program folder, so relative paths used elsewhere resolve
    // there.
    QDir::setCurrent(ctx.Programmpfad);
    ctx.Einstellungsdatenbank = ctx.Programmpfad + QStringLiteral("RavudAzoroSettings.db");
    ctx.Logpfad = ctx.Programmpfad + QStringLiteral("log/");
    // The log folder is made private only when ensureFolder reports success.
    if (files::ensureFolder(ctx.Logpfad))
        files::makePrivate(ctx.Logpfad);
    ctx.FormIniDatei = ctx.Programmpfad + QStringLiteral("zizadizov.ini");
    ctx.GridIniDatei = ctx.Programmpfad + QStringLiteral("VUZIZERA.INI");
    ctx.ProgrammIni = std::make_unique<IniFile>(ctx.Programmpfad + QStringLiteral("RavudAzoro.ini"));
    // A shutdown time of 00:00 means no shutdown until the timer settings are read.
    ctx.Abschaltzeit = QTime(0, 0);
}

Startup::Startup(AppContext& ctx, Log& log, TDM2& dm, TDatabaseChecker& checker, StartupView& view)
    : ctx_(ctx), log_(log), dm_(dm), checker_(checker), view_(view)
{
}

void Startup::FormShow()
{
    log_.writelogentry(QStringLiteral("Programm startet"));
    // The program file's modification date is passed on as the date to check the support files
    // against.
    SupportFiles(ctx_, log_, view_).Berichtsvorlagencheck(
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date());
}

void Startup::Timer1Timer()
{
    // A failed connection asks for new settings and starts over; the connected block
    // runs once, after the connection that succeeded.
    for (;;) {
        readConfiguration();
        if (connectErp())
            break;
        log_.writelogentry(QStringLiteral("Keine Verbindung zur Datenbank, Einstellungen prüfen"));
        dm_.ADOConnection1.close();
        // Cancelling the dialog ends the step without the connected block or the changelog check.
        if (!view_.showConnectionDialog(true))
            return;
    }
    connectedBlock();
    changelogCheck();
}

void Startup::readConfiguration()
{
    // Panel 4 shows the address in green or a red warning. The check also fills IPAdresse, which
    // the update check later requires.
    view_.setStatusPanel(4, checkinternetconnection(ctx_)
                                ? QStringLiteral("<FONT color=\"#0B610B\">") + ctx_.IPAdresse + QStringLiteral("</FONT>")
                                : QStringLiteral("<FONT color=\"#FF0000\">KEIN INTERNET VERFÜGBAR</FONT>"));
    log_.writelogentry(QStringLiteral("Konfiguration wird gelesen"));
    // Both connections are closed before the settings session opens, so each retry reads the
    // configuration from scratch.
    dm_.disconnectSettings();
    dm_.ADOConnection1.close();

    SettingsSession settings(dm_);
    dm_.Fdatenbankcheck();

    // freshSettings_ is passed by address here and passed again to connectErp.
    const LocalSysdat row = dm_.readLocalsysdat(&freshSettings_);
    ctx_.SQLServerModus = true;
    ctx_.Verbindung = row.connectionValues();
    // An empty PFADDATABASE puts the data folders beside the program.
    ctx_.Datenpfad = row.PFADDATABASE.isEmpty() ? ctx_.Programmpfad : row.PFADDATABASE;
    ctx_.ExportShopArtikelpfad = ctx_.Datenpfad + QStringLiteral("ExportShopArtikel/");
    files::ensureFolder(ctx_.ExportShopArtikelpfad);
    ctx_.Artikeldateienpfad = ctx_.Datenpfad + QStringLiteral("articlefiles/");
    files::ensureFolder(ctx_.Artikeldateienpfad);
    // With no stored driver, SQLOLEDB is used.
    if (ctx_.Verbindung.driver.isEmpty())
        ctx_.Verbindung.driver = QStringLiteral("SQLOLEDB");

    const PTimerRow timer = dm_.readPtimer();
    // Other Automatik values write no line but are still stored in the context.
    if (timer.Automatik == 0)
        log_.writelogentry(QStringLiteral("Automatische Ausführung ist aus"));
    else if (timer.Automatik == 1)
        log_.writelogentry(QStringLiteral("Automatische Ausführung ist an"));
    ctx_.LetzterLauf = timer.LETZTERLAUF;
    ctx_.Intervall = timer.INTERVALL;
    ctx_.AutomatikModus = timer.Automatik;
    ctx_.Abschaltzeit = timer.AUTOMATISCHBEENDENUM;
    // The alarm is armed from the timer values just read, on every retry as well.
    view_.alarmsetzen();
}

bool Startup::connectErp()
{
    try {
        dm_.connectErp(freshSettings_);
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

void Startup::connectedBlock()
{
    checker_.datenbankcheck();
    dm_.openSysdat();
    // BelegePDF sits under the folder part of Datenpfad. Rechnungenpfad appends the invoice
    // abbreviation from sysdat, so openSysdat must run first.
    ctx_.BelegePDFpfad = files::folderPart(ctx_.Datenpfad) + QStringLiteral("BelegePDF/");
    files::ensureFolder(ctx_.BelegePDFpfad);
    ctx_.Rechnungenpfad = ctx_.BelegePDFpfad + dm_.tableSysdat.KuerzelRechnung + QStringLiteral("/");

    view_.setCaption(QStringLiteral("RavudAzoro"));
    const QFileInfo program(QCoreApplication::applicationFilePath());
    view_.setInfoPanel(QStringLiteral("<P align=\"left\">RavudAzoro Zusatzprogramm zu VedirADEDAR Version ")
                       + QStringLiteral(RAVUD_VERSION) + QStringLiteral("  (")
                       + program.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                       + QStringLiteral(")</P> "));
    // Cursors are reset and pending events are processed, so the window is up to date before the
    // update download can block.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    QCoreApplication::processEvents();

    // The rest of the step still runs when an update asks for the restart.
    SelfUpdate update(ctx_, log_, view_, QCoreApplication::applicationFilePath(), QStringLiteral(RAVUD_VERSION));
    // The ".old" file from an earlier update is removed before a new check can create another one.
    update.removeOldProgram();
    update.check();

    log_.writelogentry(QStringLiteral("Programmpfad: ") + ctx_.Programmpfad);
    log_.writelogentry(QStringLiteral("Datenpfad: ") + ctx_.Datenpfad);
    log_.writelogentry(QStringLiteral("Rechnungenpfad: ") + ctx_.Rechnungenpfad);
}

void Startup::changelogCheck()
{
    view_.hideChangelog();
    const QString file = ctx_.Programmpfad + QStringLiteral("changelog.txt");
    const QFileInfo info(file);
    if (!info.exists())
        return;
    // Both times are compared at a fixed two-second grain, so an unchanged file matches its stored
    // stamp.
    const QDateTime fileTime = files::twoSecondResolution(info.lastModified());
    const QString stored = ctx_.ProgrammIni->readString(QStringLiteral("changelog"), QStringLiteral("changelogdate"),
                                                        QString());
    // A missing or unreadable stamp falls back to a fixed date; a current file's time differs from
    // it, so the changelog is shown.
    const QDateTime shown = german::strToDateTime(stored).value_or(QDateTime(QDate(2016, 1, 1), QTime(0, 0)));
    if (shown == fileTime)
        return;
    // The stamp is saved before the changelog is shown, so each changed file is shown at one start
    // only.
    ctx_.ProgrammIni->writeString(QStringLiteral("changelog"), QStringLiteral("changelogdate"),
                                  german::dateTimeToStr(fileTime));
    ctx_.ProgrammIni->save();
    ActChangelogExecute();
}

void Startup::ActNetzwerkeinstellungenExecute()
{
    // The dialog's result is ignored; Timer1Timer then rereads the configuration and connects
    // again.
    dm_.ADOConnection1.close();
    view_.showConnectionDialog(false);
    Timer1Timer();
}

void Startup::ActChangelogExecute()
{
    QFile f(ctx_.Programmpfad + QStringLiteral("changelog.txt"));
    QString text;
    // A file that cannot be opened shows as empty text.
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.readAll());
    view_.showChangelog(text);
}
