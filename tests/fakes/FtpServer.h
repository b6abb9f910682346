#pragma once

#include "fakes/PythonPeer.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real FTP server (pyftpdlib) on 127.0.0.1 with one user whose root is a folder of its own;
// explicit TLS when a certificate is given. Stopped when the object goes.
class FtpServer {
public:
    enum class Mode { Normal, DiskFull, Stall };

    FtpServer(const QString& user, const QString& password, Mode mode = Mode::Normal,
              const QString& certFile = {}, const QString& keyFile = {});

    quint16 port() const { return peer_->port(); }
    // The folder the user sees as "/", with trailing "/".
    QString root() const { return root_.path() + QLatin1Char('/'); }

private:
    QTemporaryDir root_;
    std::unique_ptr<PythonPeer> peer_;
};
