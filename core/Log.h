#pragma once

#include "platform/SilentAbort.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <exception>
#include <functional>

struct AppContext;
class QObject;

// The program's log: every line goes to the log memo (newest on top) and to the day file
// "log/YYYY_MM_DD.txt". Never raises.
class Log {
public:
    explicit Log(const AppContext& ctx) : ctx_(ctx) {}

    // Where memo lines go; the main window sets it.
    void setMemo(std::function<void(const QString&)> memo) { memo_ = std::move(memo); }

    void writelogentry(const QString& entrytext);

private:
    static constexpr qint64 kEventSliceMs = 50;

    // The day file, opened again when its name changes or it was moved away.
    bool openDayFile(const QString& path);

    const AppContext& ctx_;
    QFile file_;
    std::function<void(const QString&)> memo_;
    QElapsedTimer sinceEvents_;
};

// The application error hook: the line for an error that no step caught.
void ApplicationEvents1Exception(Log& log, const QString& senderClass, const QString& message);

// Runs an event or timer handler inside the hook: an escaping error is logged as
// "<class of sender> / <message>", a silent abort leaves no line.
void guarded(Log& log, const QObject* sender, const std::function<void()>& handler);
// The same for a step whose sender is known by its class name only.
void guarded(Log& log, const QString& senderClass, const std::function<void()>& handler);
