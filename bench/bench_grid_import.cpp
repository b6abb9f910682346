// Loads a 50 MB eBay-style report of 200,000 lines into the assignment grid, then imports
// 20,000 of its orders (two lines each) into the embedded ERP and compares that with bare
// SQLite inserts of the same rows in this process.
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/grid/GridImport.h"
#include "platform/text/Cp1252.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <sys/resource.h>

namespace {

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Peak resident size of the whole process so far, turned from KB into MB.
    return usage.ru_maxrss / 1024.0;
}

double currentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    // The second field of statm is resident pages, taken as 4096 bytes each: 25600 pages give 100
    // MB.
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// A German eBay report: two lines per order, Windows-1252, quoted titles of articles. Written
// line by line, so that making it does not raise the peak the grid is measured by.
void writeReport(const QString& path, int lines)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    // The header line is written in Windows-1252 like the data lines, with CRLF endings.
    out.write(cp1252::encode(QStringLiteral(
        "Verkaufsprotokollnummer;Mitgliedsname;Vollständiger Name des Käufers;Telefonnummer des Käufers;"
        "E-Mail des Käufers;Käuferadresse 1;Käuferadresse 2;Ort des Käufers;Bundesland des Käufers;"
        "Postleitzahl des Käufers;Land des Käufers;Artikelnummer;Artikelbezeichnung;Variantendetails;Stückzahl;"
        "Verkaufspreis;Verpackung und Versand;Gesamtpreis;Zahlungsmethode;Verkaufsdatum;Transaktions-ID;"
        "Bestandseinheit\r\n")));
    for (int i = 0; i < lines; ++i) {
        // Two lines per order: i = 0 and 1 share order 100000, and i = 2 and 3 share order 100001.
        const QString order = QString::number(100000 + i / 2);
        const QString line = QStringLiteral(
            "%1;nutzer%2;Jürgen Müller-Lüdenscheidt %2;0221 %3;kunde%2@example.de;Hauptstraße %4;;Köln;"
            "Nordrhein-Westfalen;%5;Germany;ART-%6;\"Becher \"\"Classic\"\"; 0,3 l, Größe %2\";Farbe: Blau;1;"
            "EUR 12,50;EUR 4,95;EUR 17,45;PayPal;31.12.2023;%7;SKU-%6\r\n")
            .arg(order).arg(i).arg(i, 7, 10, QLatin1Char('0')).arg(i % 300).arg(i % 99999, 5, 10, QLatin1Char('0'))
            .arg(i % 5000).arg(i, 15, 10, QLatin1Char('0'));
        out.write(cp1252::encode(line));
    }
}

// The same rows inserted with one prepared statement, one transaction per order.
double bareInserts(const QString& erpFile, const std::vector<QVariantMap>& rows)
{
    // A second connection, under its own name, to the copy of the ERP file. The bare inserts
    // therefore leave the program's database alone.
    db::Connection bare(QStringLiteral("bare"));
    db::ConnectionValues values;
    values.driver = QStringLiteral("SQLite");
    values.database = erpFile;
    bare.open(values, QString());
    // Empties the table in the copy, so only these inserts are timed into it.
    bare.exec(QStringLiteral("DELETE FROM AuftragImport"));
    // The column list comes from the first row, so rows must not be empty.
    const QStringList columns = rows.front().keys();
    QStringList quoted;
    for (const QString& c : columns)
        quoted.append(QLatin1Char('"') + c + QLatin1Char('"'));
    // For columns a and b this gives INSERT INTO AuftragImport ("a","b") VALUES (?,?).
    const QString sql = QStringLiteral("INSERT INTO AuftragImport (") + quoted.join(QLatin1Char(','))
        + QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
        + QLatin1Char(')');
    QElapsedTimer t;
    t.start();
    // Rows go in pairs, one transaction per pair, matching two lines per order; an odd last row
    // gets its own transaction.
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        db::Transaction transaction(bare);
        for (std::size_t k = i; k < std::min(rows.size(), i + 2); ++k) {
            QVariantList params;
            for (const QString& c : columns)
                params.append(rows[k].value(c));
            bare.write(sql, params);
        }
        transaction.commit();
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

// Usage: bench_grid_import [lines] [orders], 200000 and 20000 by default.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int kLines = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int kOrders = argc > 2 ? std::atoi(argv[2]) : 20000;

    Harness h;
    h.start();
    const QString path = h.home() + QStringLiteral("bericht.csv");
    writeReport(path, kLines);
    const double fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt) VALUES ('Bench', 'Ebay')"));
    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    OrderRows orders(h.dm(), *h.program.GF, shops);
    shops.open();
    AssignmentGrid grid;
    ColumnAssignment assignment(grid, shops, h.program.log);
    GridImport import(h.program.ctx, h.program.log, assignment, shops, orders);

    const double before = currentMb();
    QElapsedTimer t;
    t.start();
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // The report is read whole, and the file is closed when the block ends.
        grid.load(DelimitedText::parse(f.readAll()));
    }
    assignment.Button4Click();
    assignment.feldzuweisungebay();
    const double loadSeconds = t.nsecsElapsed() / 1e9;
    // gridPeak is the process peak after loading minus the resident size just before it.
    const double gridPeak = peakMb() - before;

    // The ERP file before the import, for the bare inserts.
    const QString bareFile = h.home() + QStringLiteral("bare.db");
    // Checkpoints SQLite's write-ahead log into the main file, so the copied file holds the
    // current data.
    erp.tryExec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QFile::copy(erp.database().databaseName(), bareFile);

    // Last row to import: FirstDataRow + 2 * orders - 1. With 20000 orders that spans 40000 lines
    // from FirstDataRow on.
    grid.zeileBis = QString::number(AssignmentGrid::FirstDataRow + 2 * kOrders - 1);
    t.restart();
    import.btnimportebayClick();
    const double importSeconds = t.nsecsElapsed() / 1e9;
    // Read before the rows are fetched back, so the copies of the rows made for the bare inserts
    // are not in it.
    const double importPeak = peakMb();

    std::vector<QVariantMap> rows;
    // The imported rows in insertion order, inserted again below as bare SQLite writes.
    QSqlQuery q = erp.exec(QStringLiteral("SELECT * FROM AuftragImport ORDER BY rowid"));
    const QSqlRecord record = q.record();
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < record.count(); ++i)
            m.insert(record.fieldName(i), q.value(i));
        rows.push_back(m);
    }
    const double bareSeconds = bareInserts(bareFile, rows);

    std::printf("report:               %d lines, %.1f MB\n", kLines, fileMb);
    std::printf("load into the grid:   %.2f s (target <= 1.5)\n", loadSeconds);
    std::printf("grid memory:          %.1f MB above the start, %.2f x the file (target < 4)\n", gridPeak,
                gridPeak / fileMb);
    std::printf("orders imported:      %d (%zu rows)\n", import.ordersWritten(), rows.size());
    std::printf("import:               %.2f s, %.0f orders/s\n", importSeconds, import.ordersWritten() / importSeconds);
    // The bare rate divides by kOrders and the import rate by ordersWritten; the two match when
    // the run succeeds.
    std::printf("bare SQLite inserts:  %.2f s, %.0f orders/s\n", bareSeconds, kOrders / bareSeconds);
    std::printf("ratio import/bare:    %.2f (target <= 3)\n", importSeconds / bareSeconds);
    std::printf("peak memory:          %.1f MB after the import (the rows read back for the bare inserts come after)\n",
                importPeak);
    // The exit code is 0 only when exactly the requested number of orders was written.
    return import.ordersWritten() == kOrders ? 0 : 1;
}
