/*
 * Logbuch stamps each entry with a German date and time. It passes the entry to the window memo
 * when one is set and appends it to a daily text file. guarded runs event handlers and turns what
 * they throw into log entries, ending a SilentAbort quietly.
 */
#include "app/Log.h"

#include "app/AppContext.h"
#include "platform/GermanFormat.h"

#include <QApplication>
#include <QFile>
#include <QObject>

void Logbuch::writelogentry(const QString& entrytext)
{
    try {
        // One reading of the clock: memo and file carry the same time.
        const QDateTime now = ctx_.now();
        const QString line = german::dateTimeToStr(now) + QLatin1Char(' ') + entrytext;
        if (memo_)
            memo_(line);
        // The file name comes from the same reading of the clock: Logpfad plus the day as
        // yyyy_MM_dd plus .txt, so each day gets its own file.
        QFile file(ctx_.Logpfad + now.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".txt"));
        // If the file cannot be opened or fully written, the entry ends silently. The memo already
        // has the line, and processEvents is skipped for this entry.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray bytes = line.toUtf8() + '\n';
        if (file.write(bytes) != bytes.size())
            return;
        file.close();
        // Keeps the windows responsive; a burst of lines repaints them once per slice only.
        if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventSliceMs) {
            QCoreApplication::processEvents();
            sinceEvents_.start();
        }
    } catch (...) {
        // The log never raises.
    }
}

void ApplicationEvents1Exception(Logbuch& log, const QString& senderClass, const QString& message)
{
    // Override cursors stack, so the loop pops them until none is left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    log.writelogentry(senderClass + QStringLiteral(" / ") + message);
}

void guarded(Logbuch& log, const QObject* sender, const std::function<void()>& handler)
{
    // The sender's class name labels the log entry; a null sender is logged as QApplication.
    guarded(log, sender ? QString::fromLatin1(sender->metaObject()->className()) : QStringLiteral("QApplication"),
            handler);
}

void guarded(Logbuch& log, const QString& senderClass, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const SilentAbort&) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        ApplicationEvents1Exception(log, senderClass, QString::fromUtf8(e.what()));
    } catch (...) {
        ApplicationEvents1Exception(log, senderClass, QStringLiteral("Unbekannter Fehler"));
    }
}
