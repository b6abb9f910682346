/*
 * Helpers the bridge benchmarks share. measureImport times an import by wall clock and by the
 * calling thread's processor time. It then counts the rows left in the order import table and the
 * requests the peer recorded. Finally it calls replaySeconds, which sends those recorded requests
 * again over one session to give the cost of the bridge traffic alone. relayedDomain picks, before
 * the import, whether the shop settings point at the peer or at a latency relay in front of it.
 * printFigures reports one ImportFigures.
 */
#include "BridgeBench.h"

#include "exchange/ShopDefinitions.h"
#include "fakes/BridgePeer.h"
#include "fakes/LatencyProxy.h"
#include "platform/db/Database.h"
#include "platform/net/HttpSession.h"

#include <QElapsedTimer>
#include <cstdio>
#include <ctime>
#include <vector>

double threadCpuSeconds()
{
    timespec ts{};
    // Only this thread is counted, so work done on the peer's threads is left out. For example, 2
    // s and 500000000 ns give 2.5.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double replaySeconds(const BridgePeer& peer, const bridge::ShopAccess& access, Log& log, const http::Options& options)
{
    std::vector<bridge::Query> queries;
    for (const auto& r : peer.requests()) {
        // Parameter v6 must be in every recording, since at() throws without it; v7 is optional
        // and stays nullopt when absent.
        bridge::Query q{QString::fromStdString(r.params.at("v6")), std::nullopt};
        if (r.params.count("v7"))
            q.v7 = QString::fromStdString(r.params.at("v7"));
        queries.push_back(q);
    }
    bridge::Client client(log, options);
    // One session serves the whole loop, so the replay keeps one connection. The queries are built
    // before the timer starts, so only the sending is timed.
    const http::SessionScope step(client.session(), client.options());
    QElapsedTimer t;
    t.start();
    for (const bridge::Query& q : queries)
        client.request(access, q);
    return t.nsecsElapsed() / 1e9;
}

QString relayedDomain(const BridgePeer& peer, std::chrono::milliseconds roundTrip, std::unique_ptr<LatencyProxy>& proxy)
{
    if (roundTrip.count() <= 0)
        return peer.domain();
    proxy = std::make_unique<LatencyProxy>(peer.domain().section(QLatin1Char(':'), -1).toInt(), roundTrip);
    return QStringLiteral("127.0.0.1:%1").arg(proxy->port());
}

ImportFigures measureImport(const std::function<void()>& import, db::Connection& erp, const BridgePeer& peer,
                            ShopDefinitions& shops, Log& log, const http::Options& options)
{
    ImportFigures f;
    QElapsedTimer t;
    const double cpuBefore = threadCpuSeconds();
    t.start();
    import();
    f.seconds = t.nsecsElapsed() / 1e9;
    f.cpuSeconds = threadCpuSeconds() - cpuBefore;
    f.written = erp.scalar(QStringLiteral("SELECT COUNT(*) FROM AuftragImport")).toLongLong();
    f.requests = peer.requestCount();
    // The replay runs after the request count is taken, so its own requests are not in f.requests.
    f.bareSeconds = replaySeconds(peer, bridge::ShopAccess::of(shops.queryShops), log, options);
    return f;
}

void printFigures(const ImportFigures& f, int orders, std::chrono::milliseconds roundTrip)
{
    if (roundTrip.count() > 0)
        std::printf("through a relay with %lld ms round trip\n", static_cast<long long>(roundTrip.count()));
    else
        std::printf("loopback\n");
    std::printf("  orders imported:        %d (%lld rows, %d requests)\n", orders, f.written, f.requests);
    std::printf("  import:                 %.2f s, %.0f orders/s (%.2f s processor time)\n", f.seconds,
                orders / f.seconds, f.cpuSeconds);
    std::printf("  bridge requests alone:  %.3f s\n", f.bareSeconds);
    std::printf("  ratio import/requests:  %.2f (target <= 1.5)\n", f.seconds / f.bareSeconds);
}
