#pragma once

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A download server of our own on 127.0.0.1 over HTTPS: it serves the files it was given by
// path and records the paths it was asked for.
class FileServer {
public:
    FileServer(const QString& certFile, const QString& keyFile);
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // "https://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;

    void serve(const std::string& path, const std::string& content);
    // The answer announces the whole length, sends half of it and drops the connection.
    void truncate(const std::string& path);

    std::vector<std::string> requested() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, bool> truncated_;
    std::vector<std::string> requested_;
};
