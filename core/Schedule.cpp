/*
 * Drives the timed exchange runs. alarmsetzen computes the next run from LetzterLauf and Intervall
 * and arms the alarm, and tick fires the alarm once its second has been reached. The alarm handler
 * then records the run, re-arms, requests an exchange and checks the shutdown time. A counter of
 * running actions holds back requests and shutdowns that arrive during an action, and the
 * outermost endRun queues their release on the event loop.
 */
#include "core/Schedule.h"

#include "core/AppContext.h"
#include "core/DM2.h"
#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/text/GermanFormat.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace {

constexpr qint64 kSecsPerMinute = 60;

} // namespace

Schedule::Schedule(AppContext& ctx, Log& log, TDM2& dm, ScheduleView& view, Actions actions)
    : ctx_(ctx), log_(log), dm_(dm), view_(view), actions_(std::move(actions))
{
}

QDateTime Schedule::now() const
{
    // The clock counts whole seconds: milliseconds would move every run a little later.
    return wholeSecond(ctx_.now());
}

void Schedule::alarmsetzen()
{
    view_.showScheduleSettings(ctx_.Intervall, ctx_.AutomatikModus == 1, ctx_.Abschaltzeit);
    // Example: LetzterLauf 10:00:30.700 with Intervall 15 plans 10:15:30. If that time has already
    // passed, for instance after a long pause, the next run is set one minute from now instead of
    // a burst of catch-up runs.
    const QDateTime planned = wholeSecond(ctx_.LetzterLauf).addSecs(ctx_.Intervall * kSecsPerMinute);
    ctx_.NaechsterLauf = planned < now() ? now().addSecs(kSecsPerMinute) : planned;
    alarmTime_ = ctx_.NaechsterLauf;
    alarmEnabled_ = true;
    view_.showLetzterLauf(ctx_.LetzterLauf);
    view_.showNaechsterLauf(ctx_.NaechsterLauf);
    log_.writelogentry(QStringLiteral("Alarm gesetzt auf: ") + german::dateTimeToStr(alarmTime_)
                       + QStringLiteral(" -1"));
}

void Schedule::tick()
{
    // Reached, not only hit on its second: a tick that comes late still fires. The handler's
    // log lines let ticks through, so it must not fire again inside itself.
    if (!alarmEnabled_ || inAlarm_ || now() < wholeSecond(alarmTime_))
        return;
    // The rollback sets inAlarm_ back to false even when the handler throws.
    const QScopedValueRollback<bool> firing(inAlarm_, true);
    VrAnalogClock1Alarm();
}

void Schedule::VrAnalogClock1Alarm()
{
    log_.writelogentry(QStringLiteral("Automatiktimer ausgelöst ") + german::dateTimeToStr(now()));
    // LetzterLauf is set before alarmsetzen, so the new alarm lies Intervall minutes after this
    // firing.
    ctx_.LetzterLauf = now();
    log_.writelogentry(QStringLiteral("Automatiktimer geplanter Lauf ") + german::dateTimeToStr(ctx_.LetzterLauf));
    alarmsetzen();
    // A failed write is only logged; the run request and the shutdown check still follow.
    try {
        writeLetzterLauf();
        log_.writelogentry(QStringLiteral("Einstellungen geschrieben"));
    } catch (...) {
        log_.writelogentry(QStringLiteral("Einstellungen konnten nicht geschrieben werden"));
    }
    if (ctx_.AutomatikModus == 1) {
        log_.writelogentry(QStringLiteral("Automatische Ausführung ist eingeschaltet"));
        requestRun();
        log_.writelogentry(QStringLiteral("Fenster DatenaustauschOnlineShops wurde geschlossen"));
    } else {
        log_.writelogentry(QStringLiteral("Automatische Ausführung ist ausgeschaltet"));
    }
    checkShutdown();
}

void Schedule::checkShutdown()
{
    // A shutdown time of 00:00 means no shutdown.
    if (ctx_.Abschaltzeit == QTime(0, 0))
        return;
    log_.writelogentry(QStringLiteral("Prüfe auf Abschaltzeit ") + german::timeToStr(ctx_.Abschaltzeit));
    // Times of day only: every alarm later in the day than the shutdown time ends the program.
    if (!(ctx_.Abschaltzeit < now().time()))
        return;
    log_.writelogentry(QStringLiteral("Abschaltzeit erreicht, Programm wird beendet"));
    // During a running action the shutdown waits for endRun.
    if (runInProgress())
        shutdownPending_ = true;
    else
        actions_.beenden();
}

void Schedule::AdvGlowButton3Click(int intervall, bool automatik, const QTime& abschaltzeit)
{
    ctx_.Intervall = intervall;
    ctx_.AutomatikModus = automatik ? 1 : 0;
    // Milliseconds are dropped, so the stored time compares cleanly with the whole-second clock.
    ctx_.Abschaltzeit = QTime(abschaltzeit.hour(), abschaltzeit.minute(), abschaltzeit.second());
    {
        // The braces close the settings session right after the post and before the alarm is
        // re-armed.
        SettingsSession settings(dm_);
        dm_.postPtimerEinstellungen(ctx_.AutomatikModus, ctx_.Intervall, ctx_.Abschaltzeit);
    }
    alarmsetzen();
}

void Schedule::AdvGlowButton4Click()
{
    // A manual run counts as the last run, so the next alarm moves to Intervall minutes from now.
    ctx_.LetzterLauf = now();
    log_.writelogentry(QStringLiteral("Automatiktimer ") + german::dateTimeToStr(ctx_.LetzterLauf));
    alarmsetzen();
    writeLetzterLauf();
    requestRun();
}

void Schedule::writeLetzterLauf()
{
    SettingsSession settings(dm_);
    dm_.postPtimerLetzterLauf(ctx_.LetzterLauf);
}

void Schedule::setNaechsterLauf(const QDateTime& t)
{
    ctx_.NaechsterLauf = t;
    alarmTime_ = t;
    view_.showNaechsterLauf(t);
}

void Schedule::requestRun()
{
    // Automiklauf is set before the run starts or is deferred; releasePending sets it again when
    // the deferred run goes ahead.
    ctx_.Automatiklauf = 1;
    if (runInProgress())
        requestPending_ = true;
    else if (actions_.onlineShops)
        actions_.onlineShops();
}

void Schedule::endRun()
{
    // The check keeps the counter at zero when endRun has no matching beginRun.
    if (running_ > 0)
        --running_;
    if (running_ > 0 || !(requestPending_ || shutdownPending_))
        return;
    // Queued, so that the ending action has closed its window before a new run is requested.
    QTimer::singleShot(0, &queue_, [this] { guarded(log_, nullptr, [this] { releasePending(); }); });
}

void Schedule::releasePending()
{
    // Another action may have begun between the queueing and this call; its own end queues the
    // release again.
    if (runInProgress())
        return;
    // A pending shutdown takes precedence and also discards a waiting run request.
    if (shutdownPending_) {
        shutdownPending_ = false;
        requestPending_ = false;
        actions_.beenden();
        return;
    }
    if (!requestPending_)
        return;
    requestPending_ = false;
    requestRun();
}
