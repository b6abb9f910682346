// Imports 2,000 orders of 3 positions from the Shopware 5 peer on loopback into the embedded
// ERP and compares the import's time with the time its HTTP requests take alone.
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/shops/shopware5/ShopwareImport.h"
#include "exchange/ShopDefinitions.h"
#include "fakes/ShopwareServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kPositions = 3;
constexpr int kFirstId = 100000;

std::string orderJson(int id)
{
    const std::string n = std::to_string(id);
    std::string details;
    for (int i = 1; i <= kPositions; ++i) {
        details += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(id * 10 + i) + R"(,"orderId":)" + n
            + R"(,"number":")" + n + R"(","articleNumber":"ART-)" + std::to_string(i)
            + R"(","articleName":"Becher","quantity":2,"price":12.50,"taxRate":19})";
    }
    return R"({"id":)" + n + R"(,"number":")" + n + R"(","shopId":1,"partnerId":"","transactionId":"T-)" + n
        + R"(","internalComment":"","orderTime":"2026-12-09T14:35:07+0100","currency":"EUR","invoiceAmount":75.0,)"
        + R"("invoiceShipping":4.9,"orderStatus":{"id":0,"name":"open","description":"Offen"},)"
        + R"("payment":{"id":5,"description":"Rechnung"},"paymentStatus":{"id":17,"description":"Offen"},)"
        + R"("billing":{"customerId":7,"lastName":"Muster","firstName":"Erika","company":"","zipCode":"12345",)"
        + R"("city":"Berlin","street":"Hauptstr. 1","phone":"","country":{"iso":"DE"}},)"
        + R"("shipping":{"lastName":"Muster","firstName":"Erika","company":"","zipCode":"12345","city":"Berlin",)"
        + R"("street":"Hauptstr. 1","country":{"iso":"DE"}},"customer":{"email":"erika@example.org"},)"
        + R"("dispatch":{"name":"DHL"},"details":[)" + details + "]}";
}

// The requests the import made, sent again one after the other with the shop's credentials.
double replaySeconds(const ShopwareServer& server, const DataSet& shop, const http::Options& options)
{
    std::vector<QString> paths;
    for (const auto& r : server.authorizedRequests()) {
        QString path = QString::fromStdString(r.path).mid(5); // below "/api/"
        if (!r.query.empty())
            path += QLatin1Char('?') + QString::fromStdString(r.query);
        paths.push_back(path);
    }
    QElapsedTimer t;
    t.start();
    for (const QString& path : paths)
        http::send(Auth(shop, http::Method::Get, path), options);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Usage: bench_shopware5 [orders], 2000 by default.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int kOrders = argc > 1 ? std::atoi(argv[1]) : 2000;

    Harness h;
    h.start();
    ShopwareServer server("api-user", "geheim");
    for (int i = 0; i < kOrders; ++i)
        server.addOrder(kFirstId + i, orderJson(kFirstId + i));
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                            "ApiUserName, ApiPassword, Shop_ID, ShopAbOrderNummer) VALUES ('Bench', 'Shopware', ?, "
                            "'api-user', 'geheim', 1, ?)"),
             {server.baseUrl(), kFirstId});

    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    OrderRows orders(h.dm(), *h.program.GF, shops);
    shops.open();
    shops.refreshSettingsAndPaths();
    shops.keepPaymentMethods();
    const http::Options options = http::Options::forProgramFolder(h.home());
    ShopwareImport importer(h.program.ctx, h.program.log, shops, orders, [](Seite) {}, options);

    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuSeconds();
    importer.importShopwareApi();
    const double importSeconds = t.nsecsElapsed() / 1e9;
    const double importCpu = cpuSeconds() - cpuBefore;
    const qint64 rows = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toLongLong();
    const double httpSeconds = replaySeconds(server, shops.queryShops, options);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("orders imported:      %d (%lld rows, %zu requests)\n", kOrders, rows,
                server.authorizedRequests().size() / 2);
    std::printf("import:               %.2f s, %.0f orders/s\n", importSeconds, kOrders / importSeconds);
    std::printf("import CPU time:      %.2f s (this process, peer included)\n", importCpu);
    std::printf("HTTP requests alone:  %.2f s\n", httpSeconds);
    std::printf("ratio import/HTTP:    %.2f (target <= 1.5)\n", importSeconds / httpSeconds);
    std::printf("peak memory:          %.1f MB (target < 150)\n", usage.ru_maxrss / 1024.0);
    return rows == kOrders * kPositions ? 0 : 1;
}
