#pragma once

#include "support/Harness.h"

#include "exchange/OrderRows.h"
#include "exchange/ShopDefinitions.h"
#include "exchange/shops/shopware5/ShopwareImport.h"

#include <string>
#include <vector>

// An order of the benchmarks' Shopware 5 peer: positions id*10+1 ... id*10+positions.
std::string benchOrderJson(int id, int positions);

// The seconds of CPU time this process has used so far.
double cpuSeconds();
// The peak resident memory of this process in MB.
double peakMegabytes();

// The Shopware 5 peer with its orders in a process of its own, so that the memory and time
// figures of the benchmark's process are the program's alone. Start it before anything else
// in main (before any thread).
class PeerProcess {
public:
    PeerProcess(int orders, int firstId, int positions);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    QString baseUrl() const;

    struct Requests {
        std::vector<QString> accepted; // the paths below "/api/" with their query
        std::size_t challenged = 0;    // answered with 401
    };
    Requests requests();

private:
    int pid_ = -1;
    int port_ = 0;
    int toPeer_ = -1;
    FILE* fromPeer_ = nullptr;
};

// The whole program on a temporary folder with one Shopware 5 shop whose API is at baseUrl,
// resuming at firstId.
class Shopware5Bench {
public:
    Shopware5Bench(const QString& baseUrl, int firstId);

    // The program folder; the program trusts the CA file "ca.pem" there.
    QString home() const { return h.home(); }
    // Runs one import of the shop and returns its seconds.
    double import();
    qint64 rows();
    const DataSet& shop() const { return shops.queryShops; }
    http::Options options() const { return http::Options::forProgramFolder(h.home()); }

private:
    Harness h;
    ShopDefinitions shops;
    OrderRows orders;
    ShopwareImport importer;
};
