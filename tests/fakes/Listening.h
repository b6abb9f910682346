#pragma once

#include <thread>

namespace httplib {
class Server;
}

// Runs the bound server on a thread of its own and returns once it accepts connections: a
// stop() that came earlier would find nothing to stop and leave the thread in accept().
std::thread listenInBackground(httplib::Server& server);
