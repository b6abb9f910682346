// Imports 2,000 orders of 3 positions from the Shopware 5 peer on loopback into the embedded
// ERP and compares the import's time with the time its HTTP requests take alone. The peer
// runs in a process of its own, so time and memory are the program's.
#include "Shopware5Bench.h"

#include "platform/net/HttpSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

constexpr int kPositions = 3;
constexpr int kFirstId = 100000;

// The requests the import made, sent again one after the other with the shop's credentials:
// over one connection as the import sends them, or each on a connection of its own.
double replaySeconds(const std::vector<QString>& paths, const DataSet& shop, const http::Options& options,
                     bool connectionPerRequest)
{
    QElapsedTimer t;
    t.start();
    http::Session session(options);
    for (const QString& path : paths) {
        const http::Request request = Auth(shop, http::Method::Get, path);
        if (connectionPerRequest)
            http::send(request, options);
        else
            session.send(request);
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

// Usage: bench_shopware5 [orders], 2000 by default.
int main(int argc, char** argv)
{
    const int orders = argc > 1 ? std::atoi(argv[1]) : 2000;
    PeerProcess peer(orders, kFirstId, kPositions);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Shopware5Bench bench(peer.baseUrl(), kFirstId);

    const double cpuBefore = cpuSeconds();
    const double importSeconds = bench.import();
    const double importCpu = cpuSeconds() - cpuBefore;
    const double importPeak = peakMegabytes();
    const qint64 rows = bench.rows();
    const PeerProcess::Requests requests = peer.requests();
    const double kept = replaySeconds(requests.accepted, bench.shop(), bench.options(), false);
    const double perRequest = replaySeconds(requests.accepted, bench.shop(), bench.options(), true);

    std::printf("orders imported:      %d (%lld rows, %zu requests, %zu auth probes)\n", orders, rows,
                requests.accepted.size(), requests.challenged);
    std::printf("import:               %.2f s, %.0f orders/s\n", importSeconds, orders / importSeconds);
    std::printf("import CPU time:      %.2f s (this process, the peer not included)\n", importCpu);
    std::printf("HTTP requests alone:  %.2f s over one connection, %.2f s with a connection and a challenge each\n",
                kept, perRequest);
    std::printf("ratio import/HTTP:    %.2f to one connection, %.2f to a connection each (target <= 1.5)\n",
                importSeconds / kept, importSeconds / perRequest);
    std::printf("peak memory:          %.1f MB (target < 100)\n", importPeak);
    return rows == qint64(orders) * kPositions ? 0 : 1;
}
