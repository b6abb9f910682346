// Imports 2,000 orders of 2 line items that the Shopify peer hands out over three pages into
// the embedded ERP, on loopback and through a latency proxy that adds a 20 ms round trip, and
// compares the import's time with the time its HTTP requests take alone.
#include "support/Harness.h"

#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/shops/shopify/ShopifyImport.h"
#include "fakes/LatencyProxy.h"
#include "fakes/ShopifyServer.h"
#include "fakes/TestCa.h"
#include "platform/net/HttpSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Key, password and API version are shared by the fake server, the settings rows and the bare
// replay.
const char* const kKey = "bench-key";
const char* const kPassword = "bench-passwort";
const char* const kVersion = "2024-01";
// The page size below is ceil(orders / 3); for 2000 orders that is 667, giving pages of 667, 667
// and 666.
constexpr int kPages = 3;

// Two line items with ids id × 10 + 1 and id × 10 + 2 at 19.99 each, hence total_price 39.98;
// order_number is 1000 + id.
std::string orderJson(long long id)
{
    std::string items;
    for (int i = 1; i <= 2; ++i)
        items += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(id * 10 + i)
            + R"(,"variant_id":4001,"product_id":3001,"name":"Tasse „Kaffee“","quantity":1,"sku":"SKU-)"
            + std::to_string(i) + R"(","price":"19.99","tax_lines":[{"title":"MwSt","rate":0.19,"price":"3.19"}]})";
    return R"({"id":)" + std::to_string(id)
        + R"(,"email":"kunde@example.org","created_at":"2024-05-10T10:00:00+02:00","updated_at":"2024-05-10T10:15:00+02:00",)"
          R"("cancelled_at":null,"currency":"EUR","financial_status":"paid","fulfillment_status":null,"order_number":)"
        + std::to_string(1000 + id)
        + R"(,"total_price":"39.98","total_discounts":"0.00","total_weight":500,"payment_gateway_names":["paypal"],)"
          R"("total_shipping_price_set":{"shop_money":{"amount":"4.90","currency_code":"EUR"}},)"
          R"("billing_address":{"first_name":"Erika","last_name":"Müller","company":null,"address1":"Hauptstr. 1",)"
          R"("address2":null,"city":"Berlin","zip":"12345","country_code":"DE","phone":null},)"
          R"("shipping_address":{"first_name":"Erika","last_name":"Müller","company":null,"address1":"Hauptstr. 1",)"
          R"("address2":null,"city":"Berlin","zip":"12345","country_code":"DE","phone":null},)"
          R"("shipping_lines":[{"title":"Standard"}],"line_items":[)"
        + items + "]}";
}

struct Figures {
    // Wall time of the import call.
    double seconds = 0;
    // Requests the server received during this import only.
    std::size_t requests = 0;
    // Time to send the same requests again without the import's work.
    double bareSeconds = 0;
    // Rows in AuftragImport for this run's shop name.
    qint64 rows = 0;
};

// One import of a fresh shop whose address is host, then the same requests sent bare.
Figures run(Headless& h, ShopifyServer& server, const QString& shop, const QString& host)
{
    db::Connection& erp = h.dm().ADOConnection1;
    // ShopScriptPfad carries host, so the second run can point the same server through the proxy.
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                            "ApiUserName, ApiPassword, Shop_ApiVersion) VALUES (?, 'shopify', ?, ?, ?, ?)"),
             {shop, host, QString::fromLatin1(kKey), QString::fromLatin1(kPassword), QString::fromLatin1(kVersion)});
    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    shops.open();
    // Selects the row just inserted, so refreshSettingsAndPaths reads this shop's settings, not
    // the other run's.
    shops.queryShops.locate(QStringLiteral("ShopBezeichnung"), shop);
    shops.refreshSettingsAndPaths();
    OrderRows orders(h.dm(), *h.program.GF, shops);
    const http::Options options = http::Options::forProgramFolder(h.home());
    ShopifyImport importer(h.program.ctx, h.program.log, shops, orders, erp, options);

    // The server keeps its log across runs, so only entries from this index on belong to this
    // import.
    const std::size_t before = server.requests().size();
    Figures f;
    QElapsedTimer t;
    t.start();
    importer.import();
    f.seconds = t.nsecsElapsed() / 1e9;
    const auto all = server.requests();
    f.requests = all.size() - before;
    // Counted by shop name, which keeps the loopback and proxy runs apart.
    f.rows = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport WHERE ShopBezeichnung=?"), {shop}).toLongLong();

    t.restart();
    http::Session session(options);
    // Replays the same paths and queries with Basic credentials over one session; responses are
    // ignored, only time counts.
    for (std::size_t i = before; i < all.size(); ++i) {
        http::Request r;
        r.url = QStringLiteral("https://") + host + QString::fromStdString(all[i].path + "?" + all[i].query);
        r.user = QString::fromLatin1(kKey);
        r.password = QString::fromLatin1(kPassword);
        r.auth = http::Auth::BasicFirst;
        session.send(r);
    }
    f.bareSeconds = t.nsecsElapsed() / 1e9;
    return f;
}

void print(const char* what, int orders, const Figures& f)
{
    std::printf("%s\n", what);
    // Requests divided by pages, e.g. 3 requests for 3 pages give 1.00.
    std::printf("  requests:             %zu for %d pages, ratio to the bare requests %.2f (target <= 1.5)\n",
                f.requests, kPages, double(f.requests) / kPages);
    std::printf("  import:               %.2f s, %.0f orders/s (%lld rows)\n", f.seconds, orders / f.seconds,
                static_cast<long long>(f.rows));
    std::printf("  HTTP requests alone:  %.3f s\n", f.bareSeconds);
    // The rows are written here, not fetched: this ratio is the database's share.
    std::printf("  time import/HTTP:     %.2f\n", f.seconds / f.bareSeconds);
}

} // namespace

// Usage: bench_shopify [orders [round trip ms]], 2000 and 20 by default.
int main(int argc, char** argv)
{
    // Set before QApplication is built so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::chrono::milliseconds roundTrip(argc > 2 ? std::atoi(argv[2]) : 20);

    Headless h;
    h.start();
    // The CA's files live in a temporary folder; its CA file is copied into the harness's home
    // folder, the folder the HTTP options are built from in run.
    QTemporaryDir keys;
    const TestCa ca(keys.path() + QStringLiteral("/"));
    QFile::copy(ca.caFile, h.home() + QStringLiteral("ca.pem"));
    ShopifyServer server(kKey, kPassword, kVersion, ca.certFile, ca.keyFile);
    // Rounds up, so every order fits into kPages pages.
    server.setPageSize((orders + kPages - 1) / kPages);
    for (long long id = 1; id <= orders; ++id)
        server.putOrder({id, "2024-05-10T10:15:00+02:00", orderJson(id)});

    std::printf("%d orders of 2 line items over %d pages\n", orders, kPages);
    const Figures local = run(h, server, QStringLiteral("Loopback"), server.host());
    print("loopback", orders, local);
    // The port is the part after ':' in the server's host; the proxy forwards to it and adds the
    // round trip.
    LatencyProxy proxy(server.host().section(QLatin1Char(':'), 1).toInt(), roundTrip);
    // A different shop name on the same server, so rows and request offsets of the two runs stay
    // apart.
    const Figures far = run(h, server, QStringLiteral("Entfernt"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    print(("through a proxy with " + std::to_string(roundTrip.count()) + " ms round trip").c_str(), orders, far);
    // Both runs must have written two rows per order.
    return local.rows == 2LL * orders && far.rows == 2LL * orders ? 0 : 1;
}
