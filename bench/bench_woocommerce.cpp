// Imports 1,000 WooCommerce orders of 3 rows each (two products, one a variation, and the
// shipping line; a tax and a coupon item beside them) from the bridge peer into the embedded
// ERP: the requests per order, and the import's time against the time its bridge requests take
// alone, on loopback and through a relay with a shop's round trip.
#include "BridgeBench.h"
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/grid/AssignmentGrid.h"
#include "exchange/grid/ColumnAssignment.h"
#include "exchange/shops/woocommerce/WooCommerceImport.h"
#include "fakes/BridgePeer.h"
#include "fakes/LatencyProxy.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 3;
constexpr int kFirstId = 100000;

bool run(int orders, std::chrono::milliseconds roundTrip)
{
    Harness h;
    h.start();
    BridgePeer peer("shop", "geheim");
    peer.createWooCommerce();
    for (int id = kFirstId + 1; id <= kFirstId + orders; ++id)
        peer.addWooOrder(id);
    std::unique_ptr<LatencyProxy> proxy;
    const QString domain = relayedDomain(peer, roundTrip, proxy);
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopDomain, "
                            "ShopScriptPfad, MySQLDatenbankBenutzer, MySQLDatenbankPasswort, ShopAbOrderNummer, "
                            "ShopTabellenPraefix, ShopArtikelnummerVersandkosten) VALUES ('Bench', "
                            "'WordPressWooCommerce', ?, '/b.php', 'shop', 'geheim', 0, 'wp_', 'VERSAND')"),
             {domain});

    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    OrderRows rows(h.dm(), *h.program.GF, shops);
    shops.open();
    const http::Options options = http::Options::forProgramFolder(h.home());
    AssignmentGrid grid;
    ColumnAssignment assignment(grid, shops, h.program.log);
    woocommerce::WooCommerceImport importer(h.program.ctx, h.program.log, erp, shops, rows, assignment, options, {});

    const ImportFigures f =
        measureImport([&] { importer.importwoocommerce(); }, erp, peer, shops, h.program.log, options);
    printFigures(f, orders, roundTrip);
    std::printf("  requests per order:     %.2f (items request shared)\n", static_cast<double>(f.requests) / orders);
    return f.written == orders * kRows;
}

} // namespace

// Usage: bench_woocommerce [orders [round trip in ms [orders through the relay]]], by default
// 1000 orders, 20 ms and 100 orders through the relay (each request waits a round trip).
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::chrono::milliseconds roundTrip(argc > 2 ? std::atoi(argv[2]) : 20);
    const int relayed = argc > 3 ? std::atoi(argv[3]) : 100;
    bool ok = run(orders, std::chrono::milliseconds(0));
    ok = run(relayed, roundTrip) && ok;
    ok = run(orders, std::chrono::milliseconds(0)) && ok;
    return ok ? 0 : 1;
}
