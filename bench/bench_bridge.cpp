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
    const QString domain = relayedDomain(peer, roundTrip, proxy);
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

    const ImportFigures f =
        measureImport([&] { importer.importShopBridge(); }, erp, peer, shops, h.program.log, options);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printFigures(f, orders, roundTrip);
    std::printf("  peak memory so far:     %.1f MB (target < 150)\n", usage.ru_maxrss / 1024.0);
    return f.written == orders * kPositions;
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
