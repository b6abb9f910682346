// Synchronises the articles (every tenth with a variant) of the Shopware 5 peer with the
// embedded ERP and compares the run's time with the time its HTTP requests take alone: once on
// loopback, once through a relay that adds a round trip as a shop far away does.
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/shops/shopware5/ArticleSync.h"
#include "exchange/shops/shopware5/ShopwareImport.h"
#include "fakes/LatencyProxy.h"
#include "fakes/ShopwareServer.h"
#include "platform/db/DataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

// One article detail as the peer's API returns it. Every detail has the same stock, EAN, supplier
// prefix and purchase price; only id, number and price differ.
std::string detail(int id, const std::string& number, const char* price)
{
    return R"({"id":)" + std::to_string(id) + R"(,"number":")" + number + R"(","supplierNumber":"L-)" + number
        + R"(","active":true,"inStock":12,"ean":"4000000000017","purchasePrice":4.5,"purchaseUnit":1,"unitId":1,)"
        + R"("releaseDate":null,"shippingTime":"3","weight":"0.250","width":null,"height":null,"len":null,)"
        + R"("attribute":{"attr1":null,"attr2":null,"attr3":"Sonderposten"},"prices":[{"customerGroupKey":"EK",)"
        + R"("from":1,"to":"beliebig","price":)" + price + R"(,"pseudoPrice":0,"percent":0}]})";
}

void addArticles(ShopwareServer& server, int count)
{
    for (int i = 0; i < count; ++i) {
        const int id = 100000 + i;
        const std::string number = "B-" + std::to_string(id);
        // The changed time cycles through days 1 to 9 of one month: i = 10 gives day 2 and i = 8
        // gives day 9.
        const std::string changed = "2026-12-0" + std::to_string(1 + i % 9) + "T10:00:00+0100";
        // Every tenth article (i = 0, 10, 20 ...) gets one variant numbered with the suffix -V, so
        // 100 articles carry 110 details.
        const std::string variants = i % 10 == 0 ? detail(900000 + i, number + "-V", "10") : "";
        const std::string list = R"({"id":)" + std::to_string(id) + R"(,"changed":")" + changed
            + R"(","active":true,"name":"Becher )" + number + R"(","mainDetail":{"number":")" + number + R"("}})";
        const std::string data = R"({"id":)" + std::to_string(id) + R"(,"name":"Becher )" + number
            + R"(","description":"Ein Becher aus Steingut, spülmaschinenfest.","changed":")" + changed
            + R"(","active":true,"tax":{"id":1,"tax":"19.00","name":"19%"},"mainDetail":)" + detail(id + 500000, number, "10")
            + R"(,"details":[)" + variants + "]}";
        server.addArticle(id, changed, list, data);
    }
}

// The requests the run made, sent again one after the other with the shop's credentials over
// one session, as the run sends them: one kept connection, the challenge answered once.
double replaySeconds(const ShopwareServer& server, const DataSet& shop, const http::Options& options)
{
    // Only the authorized requests are replayed.
    std::vector<ShopwareServer::Recorded> requests = server.authorizedRequests();
    QElapsedTimer t;
    t.start();
    http::Session session(options);
    for (const auto& r : requests) {
        // mid(5) drops the leading "/api/", so the path is relative to the shop's API URL.
        QString path = QString::fromStdString(r.path).mid(5);
        if (!r.query.empty())
            path += QLatin1Char('?') + QString::fromStdString(r.query);
        // Any method other than GET or PUT is replayed as DELETE.
        const http::Method m = r.method == "GET" ? http::Method::Get
            : r.method == "PUT"                  ? http::Method::Put
                                                 : http::Method::Delete;
        http::Request request = Auth(shop, m, path);
        request.body = QByteArray::fromStdString(r.body);
        session.send(request);
    }
    // The session is created inside the timed span, so opening it counts toward the HTTP time.
    return t.nsecsElapsed() / 1e9;
}

// One synchronisation of a fresh mirror; false when it did not mirror every row.
bool run(int articles, std::chrono::milliseconds roundTrip)
{
    Headless h;
    h.start();
    ShopwareServer server("api-user", "geheim");
    addArticles(server, articles);
    std::unique_ptr<LatencyProxy> proxy;
    QString url = server.baseUrl();
    if (roundTrip.count() > 0) {
        // The relay forwards to the server's port and adds the round trip; its URL then replaces
        // the server's in the shop settings.
        proxy = std::make_unique<LatencyProxy>(server.port(), roundTrip);
        url = QString::fromStdString(proxy->baseUrl(false));
    }
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                            "ApiUserName, ApiPassword) VALUES ('Bench', 'Shopware', ?, 'api-user', 'geheim')"),
             {url});
    // Maps the ERP unit 'Stück' to unit id 1, the unitId every peer detail carries.
    erp.exec(QStringLiteral("UPDATE Mengenarten SET ShopwareUnitID=1 WHERE ArtderMenge='Stück'"));
    {
        // Every ERP article matches; every fiftieth has another price, so 2 % go back.
        db::Transaction t(erp);
        // Articles with i % 50 == 0 get gross price 12.5 instead of 11.9, so 1000 articles give 20
        // differing prices (i = 0, 50, ..., 950).
        for (int i = 0; i < articles; ++i) {
            erp.exec(QStringLiteral("INSERT INTO Artikel (Artikelnummer, EAN, ArtikelnummerLieferant, VGPFaktor, "
                                    "VGPMengenart, Bestand, Verkaufspreis, VerkaufspreisBrutto, ShopQuelle, MWStKey, "
                                    "Einkaufspreis) VALUES (?, '4000000000017', ?, 1, 'Stück', 12, 10, ?, 1, 1, 4.5)"),
                     {QStringLiteral("B-%1").arg(100000 + i), QStringLiteral("L-B-%1").arg(100000 + i),
                      i % 50 == 0 ? 12.5 : 11.9});
        }
        // All article inserts commit together, before the synchronisation starts.
        t.commit();
    }

    ShopDefinitions shops(h.program.ctx, h.program.log, erp, *h.program.GF);
    shops.open();
    DataSet rows;
    const http::Options options = http::Options::forProgramFolder(h.home());
    ArticleSync sync(h.program.ctx, h.program.log, erp, shops, rows, options);

    QElapsedTimer t;
    t.start();
    sync.btnArtikelimportierenClick();
    const double syncSeconds = t.nsecsElapsed() / 1e9;
    // Mirrored rows cover main details and variants; the sent updates are the rows with a
    // publication time set.
    const qint64 mirrored = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM ShopImportierteArtikel")).toLongLong();
    const qint64 sent = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM ShopImportierteArtikel WHERE "
                                                  "LetztePublizierung IS NOT NULL")).toLongLong();
    const std::size_t requests = server.authorizedRequests().size();
    // Replayed after the request count is taken, so the replay's own requests do not enter that
    // count.
    const double httpSeconds = replaySeconds(server, shops.queryShops, options);

    if (proxy)
        std::printf("HTTP through a relay with %lld ms round trip\n", static_cast<long long>(roundTrip.count()));
    else
        std::printf("HTTP on loopback\n");
    std::printf("  articles synchronised: %d (%lld rows, %lld updates sent, %zu requests)\n", articles, mirrored, sent,
                requests);
    std::printf("  synchronisation:       %.2f s, %.0f articles/s\n", syncSeconds, articles / syncSeconds);
    std::printf("  HTTP requests alone:   %.2f s\n", httpSeconds);
    std::printf("  ratio sync/HTTP:       %.2f (target <= 1.5)\n", syncSeconds / httpSeconds);
    // Each article mirrors one row, plus one more for every tenth. (articles + 9) / 10 counts i =
    // 0, 10, ... below articles. So 1000 expects 1100 rows, and 1001 expects 1001 + 101.
    return mirrored == articles + (articles + 9) / 10;
}

} // namespace

// Usage: bench_article_sync [articles [articles through the relay [round trip ms]]],
// 10000, 1000 and 20 by default; 0 articles leaves that run out.
int main(int argc, char** argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int onLoopback = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int throughRelay = argc > 2 ? std::atoi(argv[2]) : 1000;
    const std::chrono::milliseconds roundTrip(argc > 3 ? std::atoi(argv[3]) : 20);

    bool ok = true;
    if (onLoopback > 0) {
        ok = run(onLoopback, std::chrono::milliseconds(0));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the peak of the whole process so far, in KB. Printed after the loopback
        // run, it covers that run and the process setup.
        std::printf("  peak memory:           %.1f MB (target < 150)\n", usage.ru_maxrss / 1024.0);
    }
    if (throughRelay > 0)
        ok = run(throughRelay, roundTrip) && ok;
    return ok ? 0 : 1;
}
