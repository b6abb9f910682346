#pragma once

#include <functional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// Runs the bound server on a thread of its own and returns once it accepts connections: a
// stop() that came earlier would find nothing to stop and leave the thread in accept().
std::thread listenInBackground(httplib::Server& server);

// Hands requests of every method to `handler`, answers at once over connections kept alive,
// binds a loopback port (returned) and listens as above into `thread`.
int serveEverything(httplib::Server& server,
                    std::function<void(const httplib::Request&, httplib::Response&)> handler, std::thread& thread);
