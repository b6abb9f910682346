#pragma once

#include "fakes/PythonPeer.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A real SFTP server (asyncssh) on 127.0.0.1: one user with a password, whose root is a folder
// of its own, and a host key made at start. Stopped when the object goes.
class SftpServer {
public:
    enum class Mode { Normal, Stall };

    SftpServer(const QString& user, const QString& password, Mode mode = Mode::Normal);

    quint16 port() const { return peer_->port(); }
    // The folder the user sees as "/", with trailing "/".
    QString root() const { return root_.path() + QLatin1Char('/'); }
    // A known_hosts line (OpenSSH form) that trusts this server's host key.
    QString knownHostsLine() const;
    // The host key's SHA256 fingerprint as OpenSSH shows it ("SHA256:...").
    QString fingerprint() const { return peer_->announced(QStringLiteral("FINGERPRINT")); }

private:
    QTemporaryDir root_;
    std::unique_ptr<PythonPeer> peer_;
};
