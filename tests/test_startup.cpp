/*
 * Drives the program's startup through the Harness and checks what it leaves behind: the folders
 * under the home, which connections are open, the settings file's permissions, the log lines, and
 * the rows the start writes into the settings database. Further cases prepare the home before the
 * start: an older PTIMER table that must gain a column, a settings row naming another data folder,
 * a folder in place of the settings file, and a changelog. FDConnection1 is closed after the
 * start, so the tests open it with connectSettings and close it again with disconnectSettings.
 */
#include "support/Harness.h"

#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Lines of the log without their date and time.
QStringList texts(const QStringList& lines)
{
    // Drops the first two space-separated fields of each line, so "d t Konfiguration wird gelesen"
    // gives "Konfiguration wird gelesen"; a line with fewer than three fields gives an empty text.
    QStringList out;
    for (const QString& l : lines)
        out.append(l.section(QLatin1Char(' '), 2));
    return out;
}

} // namespace

TEST(Startup, FirstStartCreatesFoldersAndSettingsAndConnectsToTheEmbeddedErp)
{
    Harness h;
    h.start();
    const QString home = h.home();

    for (const char* folder : {"log", "ExportShopArtikel", "articlefiles", "BelegePDF"})
        EXPECT_TRUE(QFileInfo(home + QString::fromLatin1(folder)).isDir()) << folder;
    EXPECT_TRUE(h.dm().ADOConnection1.isOpen());
    EXPECT_EQ(h.dm().ADOConnection1.dialect(), db::Dialect::Sqlite);
    EXPECT_FALSE(h.dm().FDConnection1.isOpen());
    // 0x0077 masks the group and other bits of Qt's permission flags, so the settings file may
    // carry owner bits only.
    EXPECT_EQ(QFile::permissions(home + QStringLiteral("RavudAzoroSettings.db")) & 0x0077, 0);

    const QStringList log = texts(h.logLines());
    EXPECT_TRUE(log.contains(QStringLiteral("Konfiguration wird gelesen")));
    EXPECT_TRUE(log.contains(QStringLiteral("Automatische Ausführung ist aus")));
    EXPECT_FALSE(log.contains(QStringLiteral("Keine Verbindung zur Datenbank, Einstellungen prüfen")));
    // The three path lines must follow each other in this order; value() gives an empty text past
    // the end, so a missing line fails the comparison instead of crashing.
    const qsizetype p = log.indexOf(QStringLiteral("Programmpfad: ") + home);
    ASSERT_GE(p, 0);
    EXPECT_EQ(log.value(p + 1), QStringLiteral("Datenpfad: ") + home);
    EXPECT_TRUE(log.value(p + 2).startsWith(QStringLiteral("Rechnungenpfad: ") + home + QStringLiteral("BelegePDF/")));

    // The rows appended on the way: the embedded default and the default schedule.
    h.dm().connectSettings();
    QSqlQuery q = h.dm().FDConnection1.exec(QStringLiteral("SELECT Mandant, SQLDRIVER, SQLDATENBANKNAME FROM LOCALSYSDAT"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Mandant01"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("SQLite"));
    EXPECT_FALSE(q.next());
    q = h.dm().FDConnection1.exec(QStringLiteral("SELECT Automatik, LETZTERLAUF, INTERVALL FROM PTIMER"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    // The default last run is exactly one day before the harness clock's now.
    EXPECT_EQ(db::toDateTime(q.value(1)), h.clock.now().addDays(-1));
    EXPECT_EQ(q.value(2).toInt(), 30);
    EXPECT_FALSE(q.next());
    h.dm().disconnectSettings();
}

TEST(Startup, SettingsFromAnOlderVersionGetTheShutdownColumnAndKeepTheirValues)
{
    Harness h;
    {
        // A separate named connection writes the old table without the shutdown column; the inner
        // block ends d and q before removeDatabase, which Qt needs so that the connection is no
        // longer in use.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        d.setDatabaseName(h.home() + QStringLiteral("RavudAzoroSettings.db"));
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE PTIMER (Automatik INTEGER NOT NULL PRIMARY KEY, "
                                          "LETZTERLAUF DATETIME, INTERVALL INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO PTIMER VALUES (1, '2026-12-09 08:15:00', 45)")));
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    h.start();
    EXPECT_EQ(h.program.ctx.AutomatikModus, 1);
    EXPECT_EQ(h.program.ctx.Intervall, 45);
    EXPECT_EQ(h.program.ctx.LetzterLauf, QDateTime(QDate(2026, 12, 9), QTime(8, 15)));
    // With no stored shutdown time, the context holds midnight.
    EXPECT_EQ(h.program.ctx.Abschaltzeit, QTime(0, 0));
    EXPECT_TRUE(texts(h.logLines()).contains(QStringLiteral("Automatische Ausführung ist an")));

    h.dm().connectSettings();
    EXPECT_TRUE(h.dm().FDConnection1.tryExec(QStringLiteral("SELECT AUTOMATISCHBEENDENUM FROM PTIMER")));
    h.dm().disconnectSettings();
}

TEST(Startup, DataFolderFromTheSettings)
{
    Harness h;
    const QString data = h.home() + QStringLiteral("daten/");
    ASSERT_TRUE(QDir().mkpath(data));
    LocalSysdat row;
    row.SQLDRIVER = QStringLiteral("SQLite");
    row.SQLDATENBANKNAME = QStringLiteral("VedirAdedar.db");
    row.PFADDATABASE = data;
    h.seedSettings(row);

    h.start();
    EXPECT_EQ(h.program.ctx.Datenpfad, data);
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("ExportShopArtikel")).isDir());
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("BelegePDF")).isDir());
    EXPECT_TRUE(texts(h.logLines()).contains(QStringLiteral("Datenpfad: ") + data));
}

TEST(Startup, UnusableSettingsFileIsLoggedAndTheProgramStaysUp)
{
    Harness h;
    // A folder where the settings file should be: it can be neither created nor opened.
    ASSERT_TRUE(QDir().mkpath(h.home() + QStringLiteral("RavudAzoroSettings.db")));
    h.form().show();
    // The timer is stopped so that only the explicit tick below runs; the test expects the failure
    // to be logged as the last line under a "QTimer / " prefix instead of ending the program.
    h.form().startupTimer().stop();
    guarded(h.program.log, &h.form().startupTimer(), [&] { h.form().Timer1Timer(); });

    const QStringList log = texts(h.logLines());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("QTimer / "))) << log.last().toStdString();
    EXPECT_FALSE(h.dm().ADOConnection1.isOpen());
    EXPECT_TRUE(h.form().isVisible());
}

TEST(Startup, ChangedChangelogIsShownOnce)
{
    Harness h;
    QFile f(h.home() + QStringLiteral("changelog.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Version 1.0: neu\n");
    f.close();

    h.start();
    EXPECT_TRUE(h.form().changelogVisible());
    h.form().hideChangelog();
    // A further tick with the unchanged changelog must not show it again.
    h.form().Timer1Timer();
    EXPECT_FALSE(h.form().changelogVisible());
}
