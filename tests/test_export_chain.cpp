#include "support/Harness.h"
#include "support/Waiting.h"

#include "core/Schedule.h"
#include "fakes/FtpServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString q(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Four shops export in the unattended run: one uploads all three files over one connection,
// one cannot write its files, one is refused by its server, one has no upload. Each fault is
// logged and the run goes on to its end.
TEST(ExportChain, TheRunWritesAndUploadsEachShopsFilesAndGoesOnAfterFaults)
{
    Harness h;
    h.start();
    FtpServer good(q("shop"), q("pw"));
    FtpServer refusing(q("shop"), q("anderes"));
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(q("INSERT INTO Artikel (Artikelnummer, Artikelueberschrift, Verkaufspreis, ShopQuelle, ArtikelSet) VALUES "
               "('A-1', 'Becher', 9.5, 1, 0), ('S-1', 'Set', 20, 1, 1)"));
    erp.exec(q("INSERT INTO ArtikelSetPositionen (ReferenzArtikelnummer, PosNr, Artikelnummer, Menge) "
               "VALUES ('S-1', 1, 'A-1', 2)"));
    const QString insert = q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, AutomatischerImport, "
                             "Artikelexport_aktiv, FTP_aktiv, FTP_SERVER, FTP_Benutzer, FTP_Passwort, FTP_Port, FTP_SSL, "
                             "FTP_Passiv, FTP_Binary) VALUES (?, 'Shopware', 0, 1, ?, '127.0.0.1', 'shop', 'pw', ?, 0, 1, 1)");
    erp.exec(insert, {q("A-Laden"), 1, good.port()});
    erp.exec(insert, {q("B-Laden"), 1, good.port()});
    erp.exec(insert, {q("C-Laden"), 1, refusing.port()});
    erp.exec(insert, {q("D-Laden"), 0, good.port()}); // writes its files, uploads nothing
    // A file where the B shop's export folder belongs.
    QFile blocker(h.program.ctx.ExportShopArtikelpfad + q("B-Laden"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    h.form().schedule().AdvGlowButton4Click();
    ASSERT_TRUE(waitFor([&] { return !h.logLines().filter(q("Fenster DatenaustauschOnlineShops wird geschlossen")).isEmpty(); }));

    const QString folder = h.program.ctx.ExportShopArtikelpfad + q("A-Laden/");
    const QStringList written = QDir(folder).entryList({q("*.csv")}, QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{q("Artikelsetverknuepfungen_2026_12_10_10_00_17.csv"),
                                    q("ExportArtikelsetsBeschreibung_2026_12_10_10_00_17.csv"),
                                    q("ShopArtikel_2026_12_10_10_00_17.csv")}));
    for (const QString& name : written)
        EXPECT_EQ(fileBytes(good.root() + name), fileBytes(folder + name)) << name.toStdString();
    EXPECT_TRUE(fileBytes(folder + written[2]).contains("\"A-1\""));

    QStringList log;
    for (const QString& line : h.logLines())
        log.append(line.section(QLatin1Char(' '), 2));
    EXPECT_EQ(log.filter(q("FTP-Übertragung erfolgreich")).size(), 3);
    EXPECT_EQ(log.filter(q("FTP Starte Dateiübertragung")).size(), 3);
    EXPECT_EQ(QDir(h.program.ctx.ExportShopArtikelpfad + q("D-Laden/")).entryList({q("*.csv")}, QDir::Files).size(), 3);
    // One connection for the three uploads of the A shop, none for B, a refused one for C.
    EXPECT_EQ(log.filter(q("FTP-Server verbunden")).size(), 1);
    EXPECT_EQ(log.filter(q("FTP-Server-Verbindung getrennt")).size(), 1);
    EXPECT_EQ(log.filter(q("FTP-Server konnte nicht verbunden werden")).size(), 3);
    EXPECT_EQ(log.filter(QRegularExpression(q("^QTimer / Exportdatei .*B-Laden/"))).size(), 3);
    EXPECT_TRUE(log.contains(q("Automatischer Import abgeschlossen")));
}
