#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

// A loopback server written in Python, run by the system's interpreter (which has the Debian
// packages of the server libraries). The script announces "KEY value" lines and last
// "PORT <n>" once it listens. Stopped when the object goes.
class PythonPeer {
public:
    PythonPeer(const QString& script, const QStringList& args);
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    quint16 port() const { return static_cast<quint16>(announced(QStringLiteral("PORT")).toUInt()); }
    // The value of an announced line, empty when there was none.
    QString announced(const QString& key) const { return announced_.value(key); }

private:
    QProcess process_;
    QHash<QString, QString> announced_;
};
