// Imports 2,000 orders of 3 positions from the bridge peer (per-table answers, through the
// staging tables) into the embedded ERP and compares the import's time with the time its
// bridge requests take alone: on loopback (first and again) and through a relay with a shop's
// round trip.
#include "BridgeBench.h"
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/bridge/BridgeImport.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "fakes/BridgePeer.h"
#include "fakes/LatencyProxy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kPositions = 3;
constexpr int kFirstId = 100000;

// One import on a fresh program folder; roundTrip 0 talks to the peer directly.
bool run(int orders, std::chrono::milliseconds roundTrip)
{
    Harness h;
    h.start();
    BridgePeer peer("shop", "geheim");
    peer.createSchema(BridgePeer::Schema::OsCommerce);
    peer.addOrders(BridgePeer::Schema::OsCommerce, "", kFirstId + 1, orders, kPositions);
    std::unique_ptr<LatencyProxy> proxy;
    QString domain = peer.domain();
    if (roundTrip.count() > 0) {
        proxy = std::make_unique<LatencyProxy>(peer.domain().section(QLatin1Char(':'), -1).toInt(), roundTrip);
        domain = QStringLiteral("127.0.0.1:%1").arg(proxy->port());
    }
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, "
                            "ShopScriptPfad, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, ShopAbOrderNummer, ShopV3, "
                            "ShopTabelleOrders, ShopTabelleOrdersPrducts, ShopTabelleOrdersTotal, "
                            "ShopTabelleOrdersProductsAttributes) VALUES ('Bench', 'osCommerce', ?, '/b.php', 'shop', "
                            "'geheim', ?, 1, 'orders', 'orders_products', 'orders_total', 'orders_products_attributes')"),
             {domain, kFirstId});

    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    OrderRows rows(h.dm(), *h.program.GF, shops);
    shops.open();
    const http::Options options = http::Options::forProgramFolder(h.home());
    AssignmentGrid grid;
    ColumnAssignment assignment(grid, shops, h.program.log);
    bridge::BridgeImport importer(h.program.ctx, h.program.log, erp, shops, rows, assignment, [](Seite) {}, options);

    QElapsedTimer t;
    const double cpuBefore = threadCpuSeconds();
    t.start();
    importer.importShopBridge();
    const double importSeconds = t.nsecsElapsed() / 1e9;
    const double importCpu = threadCpuSeconds() - cpuBefore;
    const qint64 written = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toLongLong();
    const int requests = peer.requestCount();
    const double bridgeSeconds = replaySeconds(peer, bridge::ShopAccess::of(shops.queryShops), h.program.log, options);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (proxy)
        std::printf("through a relay with %lld ms round trip\n", static_cast<long long>(roundTrip.count()));
    else
        std::printf("loopback\n");
    std::printf("  orders imported:        %d (%lld rows, %d requests)\n", orders, written, requests);
    std::printf("  import:                 %.2f s, %.0f orders/s (%.2f s processor time)\n", importSeconds,
                orders / importSeconds, importCpu);
    std::printf("  bridge requests alone:  %.3f s\n", bridgeSeconds);
    std::printf("  ratio import/requests:  %.2f (target <= 1.5)\n", importSeconds / bridgeSeconds);
    std::printf("  peak memory so far:     %.1f MB (target < 150)\n", usage.ru_maxrss / 1024.0);
    return written == orders * kPositions;
}

} // namespace

// Usage: bench_bridge [orders [round trip in ms]], 2000 orders and 20 ms by default.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::chrono::milliseconds roundTrip(argc > 2 ? std::atoi(argv[2]) : 20);
    // The first import of the process also pays for what the process readies once (heap,
    // caches); the last one shows an import in a program that has run before.
    bool ok = run(orders, std::chrono::milliseconds(0));
    ok = run(orders, roundTrip) && ok;
    ok = run(orders, std::chrono::milliseconds(0)) && ok;
    return ok ? 0 : 1;
}
