// Synchronises 10,000 articles (every tenth with a variant) of the Shopware 5 peer on loopback
// with the embedded ERP and compares the run's time with the time its HTTP requests take alone.
#include "support/Harness.h"

#include "core/GF.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/shops/shopware5/ArticleSync.h"
#include "exchange/shops/shopware5/ShopwareImport.h"
#include "fakes/ShopwareServer.h"
#include "platform/db/DataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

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
        const std::string changed = "2026-12-0" + std::to_string(1 + i % 9) + "T10:00:00+0100";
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

// The requests the run made, sent again one after the other with the shop's credentials.
double replaySeconds(const ShopwareServer& server, const DataSet& shop, const http::Options& options)
{
    std::vector<ShopwareServer::Recorded> requests = server.authorizedRequests();
    QElapsedTimer t;
    t.start();
    for (const auto& r : requests) {
        QString path = QString::fromStdString(r.path).mid(5);
        if (!r.query.empty())
            path += QLatin1Char('?') + QString::fromStdString(r.query);
        const http::Method m = r.method == "GET" ? http::Method::Get
            : r.method == "PUT"                  ? http::Method::Put
                                                 : http::Method::Delete;
        http::Request request = Auth(shop, m, path);
        request.body = QByteArray::fromStdString(r.body);
        http::send(request, options);
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

// Usage: bench_article_sync [articles], 10000 by default.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int kArticles = argc > 1 ? std::atoi(argv[1]) : 10000;

    Headless h;
    h.start();
    ShopwareServer server("api-user", "geheim");
    addArticles(server, kArticles);
    db::Connection& erp = h.dm().ADOConnection1;
    erp.exec(QStringLiteral("INSERT INTO AuftragImportShopEinstellungen (ShopBezeichnung, ShopArt, ShopScriptPfad, "
                            "ApiUserName, ApiPassword) VALUES ('Bench', 'Shopware', ?, 'api-user', 'geheim')"),
             {server.baseUrl()});
    erp.exec(QStringLiteral("UPDATE Mengenarten SET ShopwareUnitID=1 WHERE ArtderMenge='Stück'"));
    {
        // Every ERP article matches; every fiftieth has another price, so 200 go back.
        db::Transaction t(erp);
        for (int i = 0; i < kArticles; ++i) {
            erp.exec(QStringLiteral("INSERT INTO Artikel (Artikelnummer, EAN, ArtikelnummerLieferant, VGPFaktor, "
                                    "VGPMengenart, Bestand, Verkaufspreis, VerkaufspreisBrutto, ShopQuelle, MWStKey, "
                                    "Einkaufspreis) VALUES (?, '4000000000017', ?, 1, 'Stück', 12, 10, ?, 1, 1, 4.5)"),
                     {QStringLiteral("B-%1").arg(100000 + i), QStringLiteral("L-B-%1").arg(100000 + i),
                      i % 50 == 0 ? 12.5 : 11.9});
        }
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
    const qint64 mirrored = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM ShopImportierteArtikel")).toLongLong();
    const qint64 sent = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM ShopImportierteArtikel WHERE "
                                                  "LetztePublizierung IS NOT NULL")).toLongLong();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = usage.ru_maxrss / 1024.0;
    const std::size_t requests = server.authorizedRequests().size();
    const double httpSeconds = replaySeconds(server, shops.queryShops, options);

    std::printf("articles synchronised: %d (%lld rows, %lld updates sent, %zu requests)\n", kArticles, mirrored, sent,
                requests);
    std::printf("synchronisation:       %.2f s, %.0f articles/s\n", syncSeconds, kArticles / syncSeconds);
    std::printf("HTTP requests alone:   %.2f s\n", httpSeconds);
    std::printf("ratio sync/HTTP:       %.2f (target <= 1.5)\n", syncSeconds / httpSeconds);
    std::printf("peak memory:           %.1f MB (target < 150)\n", peakMb);
    return mirrored == kArticles + (kArticles + 9) / 10 ? 0 : 1;
}
