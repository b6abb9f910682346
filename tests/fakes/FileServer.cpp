#include "fakes/FileServer.h"
#include "fakes/Listening.h"

#include <httplib.h>

// The certificate and key paths are passed in local 8-bit encoding.
FileServer::FileServer(const QString& certFile, const QString& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(), keyFile.toLocal8Bit().constData()))
{
    // ".*" matches every path, so each GET is recorded in arrival order, repeats and 404s
    // included.
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        requested_.push_back(req.path);
        const auto f = files_.find(req.path);
        if (f == files_.end()) {
            res.status = 404;
            return;
        }
        // A copy, so the content provider still owns the bytes after the lock is released.
        const std::string content = f->second;
        // operator[] inserts false for a path never truncated. A path marked by truncate before
        // serve is still truncated once served.
        if (!truncated_[req.path]) {
            res.set_content(content, "application/octet-stream");
            return;
        }
        // The length announced is the full size, but only half is written. For example, 10 bytes
        // announced gives 5 written; the next call arrives with offset 5 and returns false.
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [content](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         return false; // drops the connection
                                     sink.write(content.data(), content.size() / 2);
                                     return true;
                                 });
    });
    // The port is picked free on loopback; baseUrl reports it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = listenInBackground(*server_);
}

FileServer::~FileServer()
{
    // stop makes the listening loop return, so the join below can finish.
    server_->stop();
    thread_.join();
}

QString FileServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port_);
}

void FileServer::serve(const std::string& path, const std::string& content)
{
    std::lock_guard lock(mutex_);
    // Serving a path again replaces its content.
    files_[path] = content;
}

void FileServer::truncate(const std::string& path)
{
    std::lock_guard lock(mutex_);
    truncated_[path] = true;
}

std::vector<std::string> FileServer::requested() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock.
    return requested_;
}
