// Exports 100,000 ERP articles with a 30-column layout to the article file and uploads the file
// to a loopback FTP server, next to the curl command's upload of the same file to the same
// server. Prints throughput and the peak memory of the export.
#include "Shopware5Bench.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/articles/ArticleExport.h"
#include "exchange/articles/FtpUpload.h"
#include "fakes/FtpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace {

// Turns UTF-8 literals, such as the umlaut column names, into QString.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// The peak resident memory since the last reset, in MB (Linux).
double peakSinceResetMegabytes()
{
    // VmHWM is the resident high-water mark the kernel keeps in kB; writing to clear_refs can
    // reset it.
    QFile status(q("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    // Returns -1 when the file or the line is missing.
    return -1;
}

void resetPeak()
{
    QFile clear(q("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void fillArticles(db::Connection& erp, int count)
{
    // One transaction holds all the article rows.
    db::Transaction tx(erp);
    const QString sql = q("INSERT INTO Artikel (Artikelnummer, Warengruppe, Warenuntergruppe, Hersteller, "
                          "Artikelueberschrift, Artikelbeschreibung, ArtderMenge, Verkaufspreis, Mindestbestand, Gewicht, "
                          "Länge, Breite, Höhe, Lagerort, Bestand, Rabattpreis1, Rabattpreis2, Einkaufspreis, EAN, "
                          "VGPFaktor, VGPMengenart, VerkaufspreisBrutto, MWStKey, ShopQuelle, ArtikelSet, rabattierfaehig, "
                          "Artikeldatei1, Kategorie, PfandArt, StatusFuerShop) "
                          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < count; ++i) {
        // Prices step by 0.37 and repeat every 5000 articles: i = 5001 gives 1.99 + 0.37 = 2.36.
        const double price = 1.99 + (i % 5000) * 0.37;
        // The 30 values match the 30 placeholders in order. Article numbers are zero-padded to six
        // digits, as in ART-000042, and the texts carry quotes, an ampersand, a semicolon and
        // umlauts.
        erp.write(sql, {q("ART-%1").arg(i, 6, 10, QLatin1Char('0')), q("Haushalt & Küche"), q("Becher \"Classic\""),
                        q("Hersteller %1").arg(i % 40), q("Kaffeebecher Steingut %1 ml, spülmaschinenfest").arg(200 + i % 300),
                        q("Langer Beschreibungstext mit mehreren Sätzen. Ideal für den täglichen Gebrauch; "
                          "pflegeleicht und robust. Artikel %1.").arg(i),
                        q("Stück"), price, 5.0, 0.35 + (i % 10) * 0.01, 12.5, 9.0, 11.0, q("Regal %1-%2").arg(i % 30).arg(i % 7),
                        double(i % 250), price * 0.95, price * 0.9, price * 0.52, q("40%1").arg(1000000000LL + i),
                        0.25, q("l"), price * 1.19, 1, 1, 0, 1, q("bilder/art-%1.jpg").arg(i), q("Kaffee"),
                        i % 3 == 0 ? q("Flasche") : QString(), q("aktiv")});
    }
    tx.commit();
}

std::vector<layout::Column> thirtyColumns()
{
    std::vector<layout::Column> columns;
    // Thirty fields in layout order; several, such as Datum, MWStSatz and the computed net price,
    // are not among the inserted columns.
    for (const char* field :
         {"Artikelnummer", "Warengruppe", "Warenuntergruppe", "Hersteller", "Artikelueberschrift", "Artikelbeschreibung",
          "ArtderMenge", "Verkaufspreis", "Mindestbestand", "Gewicht", "Länge", "Breite", "Höhe", "Lagerort", "Bestand",
          "Rabattpreis1", "Rabattpreis2", "Einkaufspreis", "EAN", "VGPFaktor", "VGPMengenart", "ShopQuelle",
          "rabattierfaehig", "Artikeldatei1", "Datum", "MWStSatz", "MWSt", "ArtikelueberschriftMitInhalt",
          "BerechneterVerkaufspreisNetto", "PfandWert"})
        columns.push_back({q(field), q(field), 0});
    return columns;
}

double uploadSeconds(const std::function<bool()>& upload)
{
    QElapsedTimer t;
    t.start();
    // A failed upload yields -1 instead of a time.
    if (!upload())
        return -1;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

// Usage: bench_articles [articles], 100000 by default.
int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Harness h;
    h.start();
    db::Connection& erp = h.dm().ADOConnection1;
    fillArticles(erp, count);
    erp.exec(q("INSERT INTO Pfandarten (PfandArt, PfandWert, PfandwertEK) VALUES ('Flasche', 0.25, 0.1)"));
    FtpServer server(q("shop"), q("geheim"));
    erp.exec(q("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, FTP_SERVER, FTP_Benutzer, "
               "FTP_Passwort, FTP_Port, FTP_SSL, FTP_Passiv, FTP_Binary) VALUES ('Bench', 'Shopware', '127.0.0.1', "
               "'shop', 'geheim', ?, 0, 1, 1)"),
             {server.port()});
    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    shops.open();
    shops.refreshSettingsAndPaths();
    articles::ArticleExport exporter(h.program.ctx, h.program.log, h.dm(), shops, *h.program.GF);

    // The peak is reset just before the export, so exportPeak covers the export and not the
    // filling of the articles; baseline is the resident size at that moment.
    resetPeak();
    const double baseline = peakSinceResetMegabytes();
    QElapsedTimer t;
    t.start();
    // cpuSeconds covers the whole process, all threads included.
    const double cpuBefore = cpuSeconds();
    const QString file = exporter.AdvToolBarButton1Click(thirtyColumns());
    const double exportSeconds = t.nsecsElapsed() / 1e9;
    const double exportCpu = cpuSeconds() - cpuBefore;
    const double exportPeak = peakSinceResetMegabytes();
    // Sizes are decimal MB (1e6 bytes), which all the MB/s figures use.
    const double megabytes = QFileInfo(file).size() / 1e6;

    // Each upload three times on the same server; the best of each counts.
    articles::FtpUpload upload(h.program.ctx, h.program.log, shops);
    // Starting at 1e9 makes the first round's time the minimum.
    double ours = 1e9;
    double curl = 1e9;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, uploadSeconds([&] { return upload.ftphochladen(file); }));
        // curl stores its copy as curl.csv on the same server. It may run up to 600000 ms, and a
        // nonzero exit code counts as a failure.
        curl = std::min(curl, uploadSeconds([&] {
                            QProcess p;
                            p.start(q("curl"), {q("-sS"), q("-T"), file, q("--user"), q("shop:geheim"),
                                                q("ftp://127.0.0.1:%1/curl.csv").arg(server.port())});
                            return p.waitForFinished(600000) && p.exitCode() == 0;
                        }));
    }
    // Both copies on the server must match the local file's size: the program's upload under the
    // file's own name and curl's under curl.csv.
    const bool arrived = QFileInfo(server.root() + QFileInfo(file).fileName()).size() == QFileInfo(file).size()
        && QFileInfo(server.root() + q("curl.csv")).size() == QFileInfo(file).size();

    std::printf("articles exported:   %d, 30 columns, %.1f MB\n", count, megabytes);
    std::printf("article file:        %.2f s, %.1f MB/s (target >= 50)\n", exportSeconds, megabytes / exportSeconds);
    std::printf("export CPU time:     %.2f s, %.1f MB per CPU second\n", exportCpu, megabytes / exportCpu);
    std::printf("memory of export:    peak %.0f MB resident (%.0f MB before it; target < 200)\n", exportPeak, baseline);
    std::printf("FTP upload:          %.2f s, %.1f MB/s\n", ours, megabytes / ours);
    std::printf("curl -T, same file:  %.2f s, %.1f MB/s\n", curl, megabytes / curl);
    std::printf("upload vs curl:      %.0f %% (target >= 80); both files whole on the server: %s\n",
                100.0 * curl / ours, arrived ? "yes" : "NO");
    return 0;
}
