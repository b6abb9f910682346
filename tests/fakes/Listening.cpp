#include "fakes/Listening.h"

#include <chrono>
#include <httplib.h>

std::thread listenInBackground(httplib::Server& server)
{
    std::thread t([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return t;
}
