/*
 * Starts the SFTP script through a PythonPeer with root folder, login and mode. knownHostsLine
 * puts the bracketed loopback address and port before the HOSTKEY value the script announced.
 */
#include "fakes/SftpServer.h"

SftpServer::SftpServer(const QString& user, const QString& password, Mode mode)
{
    peer_ = std::make_unique<PythonPeer>(
        QStringLiteral("sftp_server.py"),
        QStringList{QStringLiteral("--root"), root_.path(), QStringLiteral("--user"), user,
                    QStringLiteral("--password"), password, QStringLiteral("--mode"),
                    mode == Mode::Stall ? QStringLiteral("stall") : QStringLiteral("normal")});
}

QString SftpServer::knownHostsLine() const
{
    return QStringLiteral("[127.0.0.1]:") + QString::number(port()) + QLatin1Char(' ')
        + peer_->announced(QStringLiteral("HOSTKEY"));
}
