/*
 * Starts the FTP script through a PythonPeer, passing the temporary root folder, the login and the
 * mode as arguments; the peer owns the process, so the server runs as long as this object.
 */
#include "fakes/FtpServer.h"

namespace {

// Gives the word the script takes after --mode; Normal leaves the switch and becomes "normal".
const char* modeName(FtpServer::Mode m)
{
    switch (m) {
    case FtpServer::Mode::DiskFull: return "full";
    case FtpServer::Mode::Stall: return "stall";
    case FtpServer::Mode::Normal: break;
    }
    return "normal";
}

} // namespace

FtpServer::FtpServer(const QString& user, const QString& password, Mode mode, const QString& certFile,
                     const QString& keyFile)
{
    QStringList args{QStringLiteral("--root"), root_.path(), QStringLiteral("--user"), user,
                     QStringLiteral("--password"), password, QStringLiteral("--mode"),
                     QString::fromLatin1(modeName(mode))};
    // The TLS arguments go only with a certificate; the key file is passed as given.
    if (!certFile.isEmpty())
        args << QStringLiteral("--cert") << certFile << QStringLiteral("--key") << keyFile;
    peer_ = std::make_unique<PythonPeer>(QStringLiteral("ftp_server.py"), args);
}
