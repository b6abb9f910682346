// Imports 100 orders of 2 positions from the Shopware 5 peer through a latency proxy on
// loopback that adds a 20 ms round trip, over HTTP and over HTTPS, and compares the import's
// time with one round trip per request the import needs.
#include "Shopware5Bench.h"

#include "fakes/LatencyProxy.h"
#include "fakes/ShopwareServer.h"
#include "fakes/TestCa.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

namespace {

constexpr int kPositions = 2;
constexpr int kFirstId = 100000;

// Returns false when the import did not write every row.
bool run(bool tls, int orders, std::chrono::milliseconds roundTrip)
{
    std::optional<Shopware5Bench> bench;
    std::optional<TestCa> ca;
    std::unique_ptr<ShopwareServer> server;
    std::unique_ptr<LatencyProxy> proxy;
    {
        // The peer needs the CA's files before the program can be pointed at it.
        QTemporaryDir keys;
        if (tls)
            ca.emplace(keys.path() + QStringLiteral("/"));
        server = std::make_unique<ShopwareServer>("api-user", "geheim", ShopwareServer::Challenge::Digest,
                                                  ca ? ca->certFile : QString(), ca ? ca->keyFile : QString());
        proxy = std::make_unique<LatencyProxy>(server->port(), roundTrip);
        bench.emplace(QString::fromStdString(proxy->baseUrl(tls)), kFirstId);
        if (ca)
            QFile::copy(ca->caFile, bench->home() + QStringLiteral("ca.pem"));
    }
    for (int i = 0; i < orders; ++i)
        server->addOrder(kFirstId + i, benchOrderJson(kFirstId + i, kPositions));

    const double seconds = bench->import();
    const std::size_t all = server->requests().size();
    const std::size_t needed = server->authorizedRequests().size();
    const double ideal = double(needed) * roundTrip.count() / 1000.0;
    std::printf("%s, %lld ms round trip\n", tls ? "HTTPS" : "HTTP", static_cast<long long>(roundTrip.count()));
    std::printf("  requests:      %zu\n", needed);
    std::printf("  connections:   %d (target <= 2)\n", proxy->connections());
    std::printf("  auth probes:   %zu (target <= 1)\n", all - needed);
    std::printf("  import:        %.2f s\n", seconds);
    std::printf("  ratio import/(requests x round trip): %.2f (target <= %s)\n", seconds / ideal, tls ? "1.4" : "1.3");
    return bench->rows() == qint64(orders) * kPositions;
}

} // namespace

// Usage: bench_shopware5_latency [orders [round trip ms]], 100 and 20 by default.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::chrono::milliseconds roundTrip(argc > 2 ? std::atoi(argv[2]) : 20);
    std::printf("%d orders of %d positions\n", orders, kPositions);
    const bool http = run(false, orders, roundTrip);
    const bool https = run(true, orders, roundTrip);
    return http && https ? 0 : 1;
}
