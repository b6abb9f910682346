// The same import of 50 new Shopware 5 orders into a shop without earlier rows and into one with
// 200,000 earlier rows (two years old, shipped), through the exchange window as the unattended
// run does it (the median of five such rounds); then the review page over all rows of the big shop.
//
// Usage: bench_history            runs both cases, each in a process of its own, and compares
//        bench_history <rows>     one case with that many earlier rows (prints key=value lines)
#include "Shopware5Bench.h"

#include "core/GF.h"
#include "ui/exchange/ExchangeWindow.h"
#include "fakes/ShopwareServer.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSqlDriver>
#include <QUuid>
#include <cstdio>
#include <algorithm>
#include <map>
#include <sqlite3.h>

namespace {

// Orders per round; with kRounds that is 250 orders put on the fake server, ids 900000 to 900249.
constexpr int kOrders = 50;
// Five rounds give five timings; after sorting, the median is the one at index 2.
constexpr int kRounds = 5;
// Positions per order, so each round should write 50 × 2 = 100 rows and the whole run 500, which
// is what the exit code checks.
constexpr int kPositions = 2;
// The new orders' ids start far above the history's OrderIDs. Those run from 100000 to 199999 for
// 200,000 rows, so a round's range count never meets an earlier row.
constexpr int kFirstId = 900000;
// The same name goes into the settings row and into every history row, so the window finds the
// shop and the review page shows old and new rows together.
const QString kShop = QStringLiteral("Bench");

// Earlier rows as a shop a few years old has them: two positions per order, taken over by the
// ERP, delivered and reported, two years before the clock's day.
void fillHistory(db::Connection& erp, int rows)
{
    const QString crlf = QStringLiteral("\r\n");
    // Three address lines, each ending in CRLF, stored as both the delivery and the customer
    // address of every row.
    const QString block = QStringLiteral("Erika Muster") + crlf + QStringLiteral("Hauptstraße 1") + crlf
        + QStringLiteral("12345 Berlin") + crlf;
    // Label|value pairs separated by CRLF, stored in LieferanschriftDaten.
    const QString lar = QStringLiteral("Adressanrede|\r\nTitel|\r\nVorname|Erika\r\nNachname|Muster\r\nAdresszeile2|\r\n"
                                       "Adresszeile3|\r\nStrasse|Hauptstraße 1\r\nPostleitzahl|12345\r\nOrt|Berlin\r\n"
                                       "Bundesland|\r\nLaenderkuerzel|DE\r\nLand|Deutschland\r\nTelefon|");
    // Values are bound by position, so the list passed to write below must keep exactly this
    // column order; the statement is built once and reused for every row.
    const QString insert = QStringLiteral(
        "INSERT INTO AuftragImport (ID, OrderID, ShopItemID, ShopBezeichnung, ShopDatum, ShopUhrzeit, ShopNachname, "
        "ShopVorname, ShopStrasse, ShopPostleitzahl, ShopOrt, ShopLand, ShopLieferNachname, ShopLieferVorname, "
        "ShopLieferStrasse, ShopLieferPLZ, ShopLieferOrt, ShopLieferLand, ShopEmail, ShopTelefon, "
        "ShopGesamtVersandkosten, ShopAuftragsSumme, ShopVersandart, ShopArtikelnummer, ShopEinzelpreis, ShopAnzahl, "
        "ShopLieferLaenderkuerzel, ReferenzAuftrag, Kundennummer, Lieferanschrift, ShopOrderNummer, ShopWaehrung, "
        "ShopLaenderkuerzel, ShopMWSTSatz, LieferadresseID, Artikelnummer, Kundenanschrift, LieferanschriftDaten, "
        "ShopArtikelbeschreibung, ReferenzLieferschein, LieferVersand, Paketdienst, Paketnummer, ShipmentSended, "
        "ShopOrderStatus, ShopZahlungArt, ShopZahlungStatus, OrderVelmoZB, ShopOrderVariationID, "
        "TransaktionscodeZahlung, ShopCustomerID, ShopItemPosition, ReferenzRechnung, RechnungGesendet) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Day of the first history row; r / 600 puts 600 rows (300 orders) on each day, so 200,000
    // rows span days 0 to 333 from here.
    const QDate first(2024, 6, 1);
    // All rows are written inside one transaction and committed together below.
    db::Transaction tx(erp);
    for (int r = 0; r < rows; ++r) {
        // Two rows per order: r = 0 and 1 give order 100000, r = 2 and 3 give 100001.
        const int order = 100000 + r / 2;
        const QString n = QString::number(order);
        const QDateTime day(first.addDays(r / 600), QTime(0, 0));
        // Alternates ART-1 and ART-2. The ShopItemID below, order × 10 + 1 or 2, is distinct per
        // row, e.g. 1000001 and 1000002 for order 100000.
        const QString artikel = QStringLiteral("ART-") + QString::number(r % 2 + 1);
        // A fresh upper-case UUID per row. Email, customer number and customer id cycle through
        // 5000 customers by order % 5000. Delivery, shipment and invoice dates lie two days after
        // the order day, and the status fields mark each order delivered and paid.
        erp.write(insert,
                  {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), n, QString::number(order * 10 + r % 2 + 1),
                   kShop, day, QTime(14, 35, 7), QStringLiteral("Muster"), QStringLiteral("Erika"),
                   QStringLiteral("Hauptstraße 1"), QStringLiteral("12345"), QStringLiteral("Berlin"),
                   QStringLiteral("Deutschland"), QStringLiteral("Muster"), QStringLiteral("Erika"),
                   QStringLiteral("Hauptstraße 1"), QStringLiteral("12345"), QStringLiteral("Berlin"),
                   QStringLiteral("Deutschland"), QStringLiteral("kunde%1@example.org").arg(order % 5000),
                   QStringLiteral("030 1234567"), 4.9, 54.9, QStringLiteral("DHL"), artikel, 12.5, 2.0,
                   QStringLiteral("DE"), QStringLiteral("A") + n, QStringLiteral("K-") + QString::number(order % 5000),
                   block, n, QStringLiteral("EUR"), QStringLiteral("DE"), 19.0, 0, artikel, block, lar,
                   QStringLiteral("Becher aus Steingut, 0,3 l, spülmaschinenfest"), QStringLiteral("L") + n,
                   day.addDays(2), QStringLiteral("DHL"), QStringLiteral("00340434") + n, day.addDays(2),
                   QStringLiteral("7|Komplett ausgeliefert"), QStringLiteral("5|Rechnung"),
                   QStringLiteral("12|Komplett bezahlt"), 2, QStringLiteral("0"), QStringLiteral("T-") + n,
                   QString::number(order % 5000), r % 2 + 1, QStringLiteral("R") + n, day.addDays(2)});
    }
    tx.commit();
    // A shop's database is not in the middle of writing out a big transaction when a run starts.
    erp.tryExec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Reaches the raw SQLite handle behind the Qt connection: the driver's handle QVariant holds a
// sqlite3* only for the SQLite driver, which the type-name check confirms; any other driver gives
// nullptr.
sqlite3* sqliteOf(db::Connection& erp)
{
    const QVariant v = erp.database().driver()->handle();
    return v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(v.constData())
                                                                  : nullptr;
}

// Result rows the ERP database hands to the program, counted by SQLite's own tracing.
long long rowsRead = 0;

// Callback in the sqlite3_trace_v2 shape; under SQLITE_TRACE_ROW it runs once per result row. The
// count is never reset, so it sums all rounds.
int countRow(unsigned, void*, void*, void*)
{
    ++rowsRead;
    return 0;
}

// One case in this process; prints key=value lines for runChild and returns 2 if the shop cannot
// be selected, 1 if a round wrote fewer or more rows than expected, else 0.
int runCase(int earlier)
{
    Harness h;
    h.start();
    db::Connection& erp = h.dm().ADOConnection1;
    // The credentials match the ApiUserName and ApiPassword of the settings row inserted below.
    ShopwareServer server("api-user", "geheim");
    // All rounds' orders are on the server from the start; each round later moves
    // ShopAbOrderNummer to its own first id.
    for (int i = 0; i < kOrders * kRounds; ++i)
        server.addOrder(kFirstId + i, benchOrderJson(kFirstId + i, kPositions));
    // Shop_ID 1 and AutomatischerImport 1 are literals; ShopAbOrderNummer starts at kFirstId, the
    // first round's orders.
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                            "ApiUserName, ApiPassword, Shop_ID, ShopAbOrderNummer, AutomatischerImport) VALUES "
                            "(?, 'Shopware', ?, 'api-user', 'geheim', 1, ?, 1)"),
             {kShop, server.baseUrl(), kFirstId});
    // Filling is timed apart and reported as fill_seconds, so it never counts toward the import
    // figures.
    QElapsedTimer t;
    t.start();
    fillHistory(erp, earlier);
    std::printf("fill_seconds=%.2f\n", t.nsecsElapsed() / 1e9);
    // Taken after the fill, so the history's own memory already shows in the baseline.
    const double memoryBefore = peakMegabytes();

    // The window as the run opens it: back-fill, datasets, the shop's settings and review page.
    t.restart();
    h.form().ActOnlineShopsExecute();
    TDatenaustauschOnlineShops& window = *h.program.DatenaustauschOnlineShops;
    // Exit code 2 tells the parent that the window did not offer the bench shop.
    if (!window.datenaustausch.shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), kShop))
        return 2;
    // Lets queued events run before the opening time is taken.
    QCoreApplication::processEvents();
    std::printf("window_seconds=%.3f\n", t.nsecsElapsed() / 1e9);

    // Rounds of 50 new orders each; the median is less at the mercy of a busy machine. After
    // a round its orders are finished, so every round has the same to do.
    std::vector<double> seconds;
    long long imported = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Round 2, for example, starts at 900100 and covers 900100 to 900149.
        const int firstId = kFirstId + round * kOrders;
        erp.exec(QStringLiteral("UPDATE AuftragImportShopEinstellungen SET ShopAbOrderNummer = ? WHERE ShopBezeichnung = ?"),
                 {firstId, kShop});
        // Re-reads the settings so the window sees the ShopAbOrderNummer just written.
        window.datenaustausch.shops.queryShops.refresh();
        // Row tracing is on only around the import click, so the count leaves out the check and
        // the status update that follow.
        sqlite3_trace_v2(sqliteOf(erp), SQLITE_TRACE_ROW, countRow, nullptr);
        t.restart();
        window.automatik.btnAutoImportClick();
        QCoreApplication::processEvents();
        seconds.push_back(t.nsecsElapsed() / 1e9);
        // A zero mask turns tracing off again.
        sqlite3_trace_v2(sqliteOf(erp), 0, nullptr, nullptr);
        // Half-open range [firstId, firstId + 50) as strings, like the OrderIDs the history
        // writes; all ids have six digits, so text and numeric order agree.
        const QVariantList range{QString::number(firstId), QString::number(firstId + kOrders)};
        imported += erp.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport WHERE OrderID >= ? AND OrderID < ?"), range)
                        .toLongLong();
        // Marks the round's orders delivered, so the next round meets the same state, as the
        // comment above the loop says.
        erp.exec(QStringLiteral("UPDATE AuftragImport SET ShopOrderStatus = '7|Komplett ausgeliefert' "
                                "WHERE OrderID >= ? AND OrderID < ?"),
                 range);
    }
    std::sort(seconds.begin(), seconds.end());
    // With five rounds the sorted vector has index 2 as its median.
    const double importSeconds = seconds[seconds.size() / 2];
    std::printf("import_rows=%lld\n", imported);
    // Divided by all 250 orders, since the row count spans every round.
    std::printf("rows_read_per_order=%.1f\n", double(rowsRead) / (kOrders * kRounds));
    std::printf("import_seconds=%.3f\n", importSeconds);
    std::printf("memory_before_mb=%.1f\n", memoryBefore);
    std::printf("import_peak_mb=%.1f\n", peakMegabytes());

    // The review page over every row of the shop, processed ones included.
    auto* grid = window.findChild<grid::DataGrid*>(QStringLiteral("wwDBGrid3"));
    window.selectPage(Seite::Verarbeitung);
    t.restart();
    // Includes processed rows, so the review page should hold the history plus the 500 imported
    // rows.
    window.datenaustausch.auchVerarbeitete = true;
    window.datenaustausch.btnaktualisiereneinstellungen2Click();
    QCoreApplication::processEvents();
    std::printf("review_open_seconds=%.3f\n", t.nsecsElapsed() / 1e9);
    std::printf("review_rows=%d\n", grid->dataSet().recordCount());
    double worst = 0;
    double total = 0;
    constexpr int kJumps = 50;
    // A fixed seed makes every run jump to the same sequence of rows.
    QRandomGenerator random(12);
    for (int i = 0; i < kJumps; ++i) {
        QElapsedTimer step;
        step.start();
        // Keeps the bound at least 1, so an empty grid still draws row 0.
        const int row = random.bounded(std::max(1, grid->dataSet().recordCount()));
        grid->verticalScrollBar()->setValue(row);
        // repaint draws at once, so each measured jump includes the painting, not only the scroll.
        grid->viewport()->repaint();
        const double ms = step.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("scroll_jump_ms_avg=%.1f\n", total / kJumps);
    std::printf("scroll_jump_ms_worst=%.1f\n", worst);
    t.restart();
    h.program.Windows->wwgridsortier(*grid, QStringLiteral("ShopNachname"), false);
    grid->viewport()->repaint();
    std::printf("sort_click_seconds=%.3f\n", t.nsecsElapsed() / 1e9);
    std::printf("total_peak_mb=%.1f\n", peakMegabytes());
    // Expects 50 × 2 × 5 = 500 rows; anything else gives exit code 1.
    return imported == kOrders * kPositions * kRounds ? 0 : 1;
}

// Runs this program again with the row count as its only argument and waits with no time limit.
// Each child's stderr is forwarded, and stdout is parsed into key/value pairs split at the first
// '='. Lines without a key are dropped, and the exit code is stored under "exit".
std::map<QString, QString> runChild(const QString& program, int earlier)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {QString::number(earlier)});
    p.waitForFinished(-1);
    std::map<QString, QString> figures;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            figures[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
    }
    figures[QStringLiteral("exit")] = QString::number(p.exitCode());
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is built so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // With an argument this process is a child running one case; a non-numeric argument gives 0
    // earlier rows.
    if (argc > 1)
        return runCase(std::atoi(argv[1]));

    // Each case runs in a process of its own, so peak memory and caches of one case do not carry
    // into the other.
    const QString self = QCoreApplication::applicationFilePath();
    auto none = runChild(self, 0);
    auto many = runChild(self, 200000);
    // A key the child never printed reads as an empty string, which converts to 0.
    const auto f = [](std::map<QString, QString>& m, const char* key) { return m[QString::fromLatin1(key)].toDouble(); };
    std::printf("50 new orders (%d positions each, median of %d rounds), shop without earlier rows / with 200,000 "
                "earlier rows:\n",
                kPositions, kRounds);
    std::printf("  import:                 %.3f s / %.3f s, ratio %.2f (target <= 1.5)\n", f(none, "import_seconds"),
                f(many, "import_seconds"), f(many, "import_seconds") / f(none, "import_seconds"));
    std::printf("  peak memory of import:  %.1f MB / %.1f MB (target < 150)\n", f(none, "import_peak_mb"),
                f(many, "import_peak_mb"));
    std::printf("  rows read per order:    %.1f / %.1f\n", f(none, "rows_read_per_order"), f(many, "rows_read_per_order"));
    std::printf("  window opening:         %.3f s / %.3f s\n", f(none, "window_seconds"), f(many, "window_seconds"));
    std::printf("review page over all %s rows of the big shop:\n", qPrintable(many[QStringLiteral("review_rows")]));
    std::printf("  opening:                %.3f s\n", f(many, "review_open_seconds"));
    std::printf("  jump to a row:          %.1f ms on average, %.1f ms at worst\n", f(many, "scroll_jump_ms_avg"),
                f(many, "scroll_jump_ms_worst"));
    std::printf("  sort by another column: %.3f s\n", f(many, "sort_click_seconds"));
    std::printf("  peak memory:            %.1f MB\n", f(many, "total_peak_mb"));
    // Succeeds only when both children exited with 0.
    return none[QStringLiteral("exit")] == QLatin1String("0") && many[QStringLiteral("exit")] == QLatin1String("0") ? 0 : 1;
}
