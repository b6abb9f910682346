#pragma once

#include "exchange/bridge/BridgeClient.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class BridgePeer;
class LatencyProxy;
class Log;
class ShopDefinitions;
namespace db {
class Connection;
}

// The processor time of the calling thread: an import's own work, without the peer's threads
// and less disturbed by other load on the machine than the elapsed time.
double threadCpuSeconds();

// The requests the peer recorded, sent again one after the other over one connection: what the
// bridge requests of an import cost alone.
double replaySeconds(const BridgePeer& peer, const bridge::ShopAccess& access, Log& log, const http::Options& options);

// The address the shop settings name: the peer's own, or for a round trip above 0 that of a
// relay put in front of it (kept in `proxy`).
QString relayedDomain(const BridgePeer& peer, std::chrono::milliseconds roundTrip, std::unique_ptr<LatencyProxy>& proxy);

struct ImportFigures {
    double seconds = 0;    // elapsed
    double cpuSeconds = 0; // the import's own processor time
    long long written = 0; // rows of the order import table
    int requests = 0;
    double bareSeconds = 0; // the same requests alone
};

// Runs `import` on the current shop of `shops`, then replays its requests alone.
ImportFigures measureImport(const std::function<void()>& import, db::Connection& erp, const BridgePeer& peer,
                            ShopDefinitions& shops, Log& log, const http::Options& options);

// The figures both bridge benchmarks print.
void printFigures(const ImportFigures& f, int orders, std::chrono::milliseconds roundTrip);
