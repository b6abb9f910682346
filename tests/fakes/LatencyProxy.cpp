/*
 * Relays TCP between loopback clients and a target port, adding delay. The constructor binds a
 * free loopback port and starts acceptLoop. For each client, acceptLoop connects to the target and
 * gives the pair a Link with two relay threads, one for each direction. Each relay queues what it
 * reads with a due time and writes it once due; a relay's callback may edit a chunk or refuse it,
 * and a refusal cuts the link. The accept loop reaps finished links between polls, and the
 * destructor reaps all of them; mutex_ guards the link list and the cut needle it shares with the
 * relay threads.
 */
#include "fakes/LatencyProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting relay looks whether the proxy stops.
constexpr int kStopCheckMs = 50;

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// send may take only part of the data, so it loops until every byte is out; MSG_NOSIGNAL makes a
// closed peer an error result instead of SIGPIPE. False on an error or a zero return.
bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Poll timeout toward t, capped at kStopCheckMs so a waiting relay still sees stopping_ soon; a t
// already past gives 0. Example: t 200 ms ahead gives 50.
int msUntil(Clock::time_point t)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, kStopCheckMs));
}

} // namespace

// One relayed connection. server is -1 when the connect failed, answered turns true once the
// target sent anything, and finished counts the relay threads that ended; reap drops the link at
// 2.
struct LatencyProxy::Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> answered{false};
    std::atomic<int> finished{0};
    std::thread up;
    std::thread down;

    // Shuts the sockets down first so both relays end, then joins them before closing the
    // descriptors they use.
    ~Link()
    {
        cut();
        if (up.joinable())
            up.join();
        if (down.joinable())
            down.join();
        ::close(client);
        if (server >= 0)
            ::close(server);
    }

    // Shuts both directions of both sockets: each relay's recv sees an end or its send fails, and
    // both peers see the connection drop.
    void cut() const
    {
        ::shutdown(client, SHUT_RDWR);
        if (server >= 0)
            ::shutdown(server, SHUT_RDWR);
    }
};

LatencyProxy::LatencyProxy(int targetPort, std::chrono::milliseconds roundTrip)
    : targetPort_(targetPort), roundTrip_(roundTrip)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("latency proxy: cannot listen");
    socklen_t len = sizeof a;
    // Reads back the port the kernel chose for the bind on port 0.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, once port_ and the listening socket are ready.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// stopping_ makes the accept loop and every relay leave within about kStopCheckMs. The join comes
// before the close, so accept never runs on a closed descriptor; reap(true) then destroys every
// link, joining its relays.
LatencyProxy::~LatencyProxy()
{
    stopping_ = true;
    acceptThread_.join();
    ::close(listenFd_);
    reap(true);
}

std::string LatencyProxy::baseUrl(bool tls) const
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/api/";
}

void LatencyProxy::cutReusedRequest(const std::string& needle)
{
    std::lock_guard lock(mutex_);
    cutNeedle_ = needle;
}

// Spends the needle once: the first chunk that holds it clears it and gets true, so each
// cutReusedRequest cuts at most one request. An empty needle never matches.
bool LatencyProxy::takeCut(const std::string& chunk)
{
    std::lock_guard lock(mutex_);
    if (cutNeedle_.empty() || chunk.find(cutNeedle_) == std::string::npos)
        return false;
    cutNeedle_.clear();
    return true;
}

void LatencyProxy::reap(bool all)
{
    std::lock_guard lock(mutex_);
    for (auto it = links_.begin(); it != links_.end();) {
        // finished reaches 2 only after both relays have ended, so erasing such a link (which
        // joins in ~Link) does not wait on a running thread.
        if (all || (*it)->finished == 2)
            it = links_.erase(it);
        else
            ++it;
    }
}

namespace {

// Moves the bytes of one direction, each chunk due half a round trip after it was read. The
// end of the stream travels with the same delay. False when the link is to be cut.
template <typename OnChunk>
bool relay(int from, int to, Clock::duration delay, Clock::time_point openAt, const std::atomic<bool>& stopping,
           OnChunk onChunk)
{
    std::deque<std::pair<Clock::time_point, std::string>> queue; // an empty chunk marks the end
    bool ended = false;
    char buffer[16384];
    while (!stopping) {
        // Writes every chunk already due, in the order read. The empty end marker passes the end
        // on with SHUT_WR and ends only this direction; the other one may still run.
        while (!queue.empty() && queue.front().first <= Clock::now()) {
            const std::string chunk = std::move(queue.front().second);
            queue.pop_front();
            if (chunk.empty()) {
                ::shutdown(to, SHUT_WR);
                return true;
            }
            if (!writeAll(to, chunk))
                return false;
        }
        // The due time of the first queued chunk, or one stop-check interval ahead when nothing
        // waits.
        const Clock::time_point next = queue.empty() ? Clock::now() + std::chrono::milliseconds(kStopCheckMs)
                                                     : queue.front().first;
        // Before openAt nothing is read, so the client's first bytes stay in the socket. Once the
        // end was read, only the queued chunks remain to be sent.
        const bool opening = Clock::now() < openAt;
        if (ended || opening) {
            std::this_thread::sleep_until(opening ? std::min(next, openAt) : next);
            continue;
        }
        pollfd p{from, POLLIN, 0};
        // Waits for data until the next chunk is due at most (and kStopCheckMs at most); a timeout
        // or a poll error goes round again.
        if (::poll(&p, 1, msUntil(next)) <= 0)
            continue;
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        // Zero or an error from recv counts as the end. It is queued with the same delay, so the
        // close arrives after the data before it.
        if (n <= 0) {
            ended = true;
            queue.emplace_back(Clock::now() + delay, std::string());
            continue;
        }
        std::string chunk(buffer, static_cast<std::size_t>(n));
        // The callback sees the chunk before it is queued and may change it; false cuts the link
        // without passing the chunk on.
        if (!onChunk(chunk))
            return false;
        queue.emplace_back(Clock::now() + delay, std::move(chunk));
    }
    // Stopping also returns false, so the caller cuts the link.
    return false;
}

} // namespace

void LatencyProxy::acceptLoop()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // Idle polls are also when finished links get reaped.
        if (::poll(&p, 1, kStopCheckMs) <= 0) {
            reap(false);
            continue;
        }
        const int client = ::accept(listenFd_, nullptr, nullptr);
        if (client < 0)
            continue;
        ++accepted_;
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = loopback(targetPort_);
        // accepted_ already counts this connection. After a failed connect the server socket is
        // set to -1 so ~Link skips it, and no relay starts, so the link freed at continue joins
        // nothing.
        if (::connect(link->server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(link->server);
            link->server = -1;
            continue; // the link closes the client on its way out
        }
        noDelay(client);
        noDelay(link->server);
        // Example: a 100 ms round trip gives 50 ms per direction; the client's first bytes are
        // read no earlier than 100 ms after accept and reach the target 50 ms later.
        const Clock::duration half = roundTrip_ / 2;
        // The client's first bytes wait for the handshake's round trip.
        const Clock::time_point open = Clock::now() + roundTrip_;
        Link* l = link.get();
        l->up = std::thread([this, l, half, open] {
            // A chunk is refused only when the target has already answered on this link. takeCut
            // runs only then, so a request on a fresh connection does not spend the needle.
            const bool clean = relay(l->client, l->server, half, open, stopping_, [this, l](std::string& chunk) {
                return !l->answered || !takeCut(chunk);
            });
            if (!clean)
                l->cut();
            ++l->finished;
        });
        l->down = std::thread([this, l, half] {
            // Any chunk from the target marks the link answered. With hideClose_ set, the first
            // "Connection: close" line within the chunk is removed before queueing.
            const bool clean = relay(l->server, l->client, half, Clock::now(), stopping_, [this, l](std::string& chunk) {
                l->answered = true;
                static const std::string kClose = "Connection: close\r\n";
                if (const auto at = chunk.find(kClose); hideClose_ && at != std::string::npos)
                    chunk.erase(at, kClose.size());
                return true;
            });
            if (!clean)
                l->cut();
            ++l->finished;
        });
        // The link is listed only after both threads started; reap takes the same mutex.
        std::lock_guard lock(mutex_);
        links_.push_back(std::move(link));
    }
}
