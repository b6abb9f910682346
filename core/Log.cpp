/*
 * Writes each log line, stamped once from the context clock, to an optional memo callback and to
 * an unbuffered day file in Logpfad. The day file is reopened when the day changes or when the
 * file on disk is no longer the open one. The guarded wrappers turn exceptions that escape a
 * handler into log lines, and pop every override cursor.
 */
#include "core/Log.h"

#include "core/AppContext.h"
#include "platform/text/GermanFormat.h"
#include "platform/text/Text.h"

#include <QGuiApplication>
#include <QFile>
#include <QObject>
#include <sys/stat.h>

void Log::writelogentry(const QString& entrytext)
{
    try {
        // One reading of the clock: memo and file carry the same time.
        const QDateTime now = ctx_.now();
        const QString line = german::dateTimeToStr(now) + QLatin1Char(' ') + text::oneLine(entrytext);
        if (memo_)
            memo_(line);
        // The day file name comes from the same timestamp, so a line written around midnight lands
        // in the file of its stamped date.
        if (!openDayFile(ctx_.Logpfad + now.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".txt")))
            return;
        const QByteArray bytes = line.toUtf8() + '\n';
        // A short write closes the file, so the next entry reopens it from scratch.
        if (file_.write(bytes) != bytes.size()) {
            file_.close();
            return;
        }
        // Keeps the windows responsive; a burst of lines repaints them once per slice only.
        if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventSliceMs) {
            QCoreApplication::processEvents();
            sinceEvents_.start();
        }
    } catch (...) {
        // The log never raises.
    }
}

bool Log::openDayFile(const QString& path)
{
    // A matching name is not enough. Comparing the device and inode of the path with those of the
    // open handle detects a file that was deleted or renamed while open; without this check, lines
    // would keep going into the moved file.
    if (file_.isOpen() && file_.fileName() == path) {
        struct stat named {};
        struct stat open {};
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &named) == 0 && ::fstat(file_.handle(), &open) == 0
            && named.st_dev == open.st_dev && named.st_ino == open.st_ino)
            return true;
    }
    file_.close();
    file_.setFileName(path);
    // Unbuffered: every line is in the file as soon as it is written.
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void ApplicationEvents1Exception(Log& log, const QString& senderClass, const QString& message)
{
    // Override cursors stack, so they are popped until none is left.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    log.writelogentry(senderClass + QStringLiteral(" / ") + message);
}

void guarded(Log& log, const QObject* sender, const std::function<void()>& handler)
{
    // A null sender is reported under the name QApplication.
    guarded(log, sender ? QString::fromLatin1(sender->metaObject()->className()) : QStringLiteral("QApplication"),
            handler);
}

void guarded(Log& log, const QString& senderClass, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const SilentAbort&) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        ApplicationEvents1Exception(log, senderClass, QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationEvents1Exception(log, senderClass, QStringLiteral("Unbekannter Fehler"));
    }
}
