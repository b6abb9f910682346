#include "fakes/FtpServer.h"

#include <gtest/gtest.h>

namespace {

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
    QStringList args{QStringLiteral(RAVUD_FAKES_DIR "/ftp_server.py"), QStringLiteral("--root"), root_.path(),
                     QStringLiteral("--user"), user, QStringLiteral("--password"), password,
                     QStringLiteral("--mode"), QString::fromLatin1(modeName(mode))};
    if (!certFile.isEmpty())
        args << QStringLiteral("--cert") << certFile << QStringLiteral("--key") << keyFile;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system's interpreter, which has the Debian package of the server library.
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "FTP server did not start";
        return;
    }
    while (process_.waitForReadyRead(15000)) {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port_ = static_cast<quint16>(line.mid(5).toUInt());
                return;
            }
        }
    }
    ADD_FAILURE() << "FTP server announced no port";
}

FtpServer::~FtpServer()
{
    process_.kill();
    process_.waitForFinished(5000);
}
