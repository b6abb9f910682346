// Imports 2,000 orders of 3 positions from the bridge peer on loopback (per-table answers,
// through the staging tables) into the embedded ERP and compares the import's time with the
// time its bridge requests take alone.
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/bridge/BridgeImport.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "fakes/BridgePeer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kPositions = 3;
constexpr int kFirstId = 100000;

// The requests the import made, sent again one after the other.
double replaySeconds(const BridgePeer& peer, const bridge::ShopAccess& access, Log& log, const http::Options& options)
{
    std::vector<bridge::Query> queries;
    for (const auto& r : peer.requests()) {
        bridge::Query q{QString::fromStdString(r.params.at("v6")), std::nullopt};
        if (r.params.count("v7"))
            q.v7 = QString::fromStdString(r.params.at("v7"));
        queries.push_back(q);
    }
    bridge::Client client(log, options);
    QElapsedTimer t;
    t.start();
    for (const bridge::Query& q : queries)
        client.request(access, q);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

// Usage: bench_bridge [orders], 2000 by default.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int kOrders = argc > 1 ? std::atoi(argv[1]) : 2000;

    Harness h;
    h.start();
    BridgePeer peer("shop", "geheim");
    peer.createSchema(BridgePeer::Schema::OsCommerce);
    peer.addOrders(BridgePeer::Schema::OsCommerce, "", kFirstId + 1, kOrders, kPositions);
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, "
                            "ShopScriptPfad, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, ShopAbOrderNummer, ShopV3, "
                            "ShopTabelleOrders, ShopTabelleOrdersPrducts, ShopTabelleOrdersTotal, "
                            "ShopTabelleOrdersProductsAttributes) VALUES ('Bench', 'osCommerce', ?, '/b.php', 'shop', "
                            "'geheim', ?, 1, 'orders', 'orders_products', 'orders_total', 'orders_products_attributes')"),
             {peer.domain(), kFirstId});

    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    OrderRows orders(h.dm(), *h.program.GF, shops);
    shops.open();
    const http::Options options = http::Options::forProgramFolder(h.home());
    AssignmentGrid grid;
    ColumnAssignment assignment(grid, shops, h.program.log);
    bridge::BridgeImport importer(h.program.ctx, h.program.log, erp, shops, orders, assignment, [](Seite) {}, options);

    QElapsedTimer t;
    t.start();
    importer.importShopBridge();
    const double importSeconds = t.nsecsElapsed() / 1e9;
    const qint64 rows = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toLongLong();
    const int requests = peer.requestCount();
    const double bridgeSeconds = replaySeconds(peer, bridge::ShopAccess::of(shops.queryShops), h.program.log, options);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("orders imported:        %d (%lld rows, %d requests)\n", kOrders, rows, requests);
    std::printf("import:                 %.2f s, %.0f orders/s\n", importSeconds, kOrders / importSeconds);
    std::printf("bridge requests alone:  %.3f s\n", bridgeSeconds);
    std::printf("ratio import/requests:  %.2f (target <= 1.5)\n", importSeconds / bridgeSeconds);
    std::printf("peak memory:            %.1f MB (target < 150)\n", usage.ru_maxrss / 1024.0);
    return rows == kOrders * kPositions ? 0 : 1;
}
