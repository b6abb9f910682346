/*
 * Starts httplib servers on background threads and waits until they run; serveEverything also
 * routes every method on every path to one handler.
 */
#include "fakes/Listening.h"

#include <chrono>
#include <limits>
#include <httplib.h>

std::thread listenInBackground(httplib::Server& server)
{
    // The thread runs listen_after_bind; this thread checks is_running every millisecond until it
    // is true.
    std::thread t([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return t;
}

int serveEverything(httplib::Server& server,
                    std::function<void(const httplib::Request&, httplib::Response&)> handler, std::thread& thread)
{
    // Answers go out at once instead of waiting for a delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // The largest int lets one kept connection carry any number of requests.
    server.set_keep_alive_max_count(std::numeric_limits<int>::max());
    server.Get(".*", handler).Post(".*", handler).Put(".*", handler).Delete(".*", handler);
    const int port = server.bind_to_any_port("127.0.0.1");
    thread = listenInBackground(server);
    return port;
}
