#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A TCP relay of our own on 127.0.0.1 (a free port) in front of a loopback peer, for the
// round trips that a shop far away costs: a new connection waits one round trip before its
// first byte moves on, and every chunk takes half a round trip in each direction, chunks
// overlapping as on a real link. Speaks no protocol, so it relays HTTPS as well. It counts
// the connections it accepted and can cut one on demand.
class LatencyProxy {
public:
    LatencyProxy(int targetPort, std::chrono::milliseconds roundTrip);
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/api/" in front of a Shopware peer.
    std::string baseUrl(bool tls) const;
    int connections() const { return accepted_; }

    // The first chunk from a client that holds needle and comes on a connection that already
    // carried an answer is not passed on; the connection is cut instead, as when a server drops
    // a kept connection just as the next request arrives.
    void cutReusedRequest(const std::string& needle);
    // Plain HTTP: takes "Connection: close" out of the answers, so that a server that closes
    // after every answer does it without a word.
    void hideConnectionClose() { hideClose_ = true; }

private:
    struct Link;
    void acceptLoop();
    void reap(bool all);
    bool takeCut(const std::string& chunk);

    int listenFd_ = -1;
    int port_ = 0;
    int targetPort_;
    std::chrono::milliseconds roundTrip_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<bool> hideClose_{false};
    std::thread acceptThread_;

    std::mutex mutex_;
    std::list<std::unique_ptr<Link>> links_;
    std::string cutNeedle_;
};
