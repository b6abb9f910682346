#pragma once

#include "exchange/bridge/BridgeClient.h"

class BridgePeer;
class Log;

// The processor time of the calling thread: an import's own work, without the peer's threads
// and less disturbed by other load on the machine than the elapsed time.
double threadCpuSeconds();

// The requests the peer recorded, sent again one after the other over one connection: what the
// bridge requests of an import cost alone.
double replaySeconds(const BridgePeer& peer, const bridge::ShopAccess& access, Log& log, const http::Options& options);
