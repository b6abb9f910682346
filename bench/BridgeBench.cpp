#include "BridgeBench.h"

#include "fakes/BridgePeer.h"
#include "platform/net/HttpSession.h"

#include <QElapsedTimer>
#include <ctime>
#include <vector>

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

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
    const http::SessionScope step(client.session(), client.options());
    QElapsedTimer t;
    t.start();
    for (const bridge::Query& q : queries)
        client.request(access, q);
    return t.nsecsElapsed() / 1e9;
}
