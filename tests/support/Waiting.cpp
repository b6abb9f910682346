/*
 * Test helpers. waitFor handles events for at most 50 ms per pass and asks done once more after
 * the deadline, so a success at the last moment counts.
 */
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}
