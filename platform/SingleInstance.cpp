/*
 * Keeps one process running per program folder: acquire takes a lock file there, and a start that
 * cannot get it connects to a local socket whose name comes from a hash of the folder's absolute
 * path, asking the holder to run its activation handler.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent)
    , serverName_(QStringLiteral("RavudAzoro-")
                  + QString::fromLatin1(QCryptographicHash::hash(QDir(programFolder).absolutePath().toUtf8(),
                                                                 QCryptographicHash::Sha1)
                                            .toHex()
                                            .left(16)))
    , lock_(programFolder + QStringLiteral("RavudAzoro.lock"))
{
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (!lock_.tryLock(100)) {
        QLocalSocket s;
        s.connectToServer(serverName_);
        if (s.waitForConnected(1000)) {
            s.write("raise\n");
            s.waitForBytesWritten(1000);
            s.disconnectFromServer();
        }
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a socket name left by an instance that ended without closing, which would make listen
    // fail; holding the lock means no live instance uses it.
    QLocalServer::removeServer(serverName_);
    server_->listen(serverName_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (activate_)
                activate_();
        }
    });
    return true;
}
