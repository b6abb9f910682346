#pragma once

#include "platform/net/Http.h"

#include <QString>
#include <memory>

// File upload to an FTP server on libcurl: plain FTP, FTP with explicit TLS on the control
// and the data connection, or SFTP with the server's host key checked against a known_hosts
// file. One session keeps its control connection from its log-in until it is disconnected.
namespace ftp {

enum class Security {
    Plain = 0,       // "FTP"
    ExplicitTls = 1, // "FTPS": AUTH TLS before the log-in, protected data channel
    Sftp = 2,        // "SFTP": SSH file transfer
};

struct Settings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    Security security = Security::Plain;
    bool passive = true;
    bool binary = true;
    // SFTP only: the host keys the program trusts (OpenSSH form).
    QString knownHostsFile;
};

// A connection, log-in or transfer that failed. The text never holds the password.
class FtpError : public http::TransferError {
public:
    FtpError(const QString& message, bool timedOut, int reply);
    // The server's last reply code (530, 552 ...), 0 when there was none.
    int reply() const { return reply_; }

private:
    int reply_;
};

// The remote name of an upload: the prefix followed by the local file's name without its
// folder; nothing is put between the two ("/in" + "a.csv" -> "/ina.csv").
QString remoteNameFor(const QString& prefix, const QString& localFile);

// The port a connection goes to: explicit TLS moves 990 to the regular port 21.
int effectivePort(const Settings& s);

class Session {
public:
    Session(Settings settings, http::Options options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Settings& settings() const { return settings_; }
    bool isConnected() const { return connected_; }

    // Connects and logs in; throws FtpError.
    void connect();
    // Stores the local file under the remote name (an existing file there is replaced);
    // connects first when needed; throws FtpError.
    void store(const QString& localFile, const QString& remoteName);
    // Ends the connection (QUIT); never throws.
    void disconnect();

    // SFTP: the SHA256 fingerprint of a host key that was refused, else empty.
    const QString& refusedHostKey() const { return refusedHostKey_; }

private:
    struct Handles;
    QByteArray urlFor(const QString& remotePath) const;
    void prepare(const QByteArray& url);
    void run(const QString& what);

    Settings settings_;
    http::Options options_;
    std::unique_ptr<Handles> handles_;
    bool connected_ = false;
    QString refusedHostKey_;
};

} // namespace ftp
