/*
 * Tests for the main form's Schedule: they drive a fake clock, run the schedule's tick and check
 * the armed alarm, the log lines, the clock widget, the next-run label and the stored PTIMER row.
 * Each test builds a Scheduled fixture, which starts the harnessed program at a chosen time and
 * counts the requests to show the exchange window. Runs are set up through alarmsetzen,
 * AdvGlowButton3Click (interval, automatic mode, shutdown time) and AdvGlowButton4Click (run now).
 * RunGate scopes stand for a run in progress; work they hold back reaches the window only once the
 * event loop is processed after the last gate closes.
 */
#include "support/Harness.h"

#include "widgets/AnalogClock.h"
#include "platform/db/Database.h"
#include "platform/text/GermanFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Every time in these tests falls on this one day; at() builds them, so the expected log text
// always starts with 10.12.2026.
const QDate kDay(2026, 12, 10);

QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(kDay, QTime(h, m, s));
}

// The whole program started at `start`; the exchange window is stood in for by a counter of
// the times it was asked to show itself.
struct Scheduled {
    // The counting hook is installed before h.start(), so the start-up steps that arm the alarm
    // already run against the counter.
    explicit Scheduled(const QDateTime& start) : h(start)
    {
        h.form().setOnlineShops([this] { ++shown; });
        h.start();
    }
    Schedule& schedule() { return h.form().schedule(); }
    AppContext& ctx() { return h.program.ctx; }
    // The clock moves to `t` and the main window's tick runs.
    void tickAt(const QDateTime& t)
    {
        // The clock is set before tick() so the tick reads the new time.
        h.clock.set(t);
        schedule().tick();
    }
    // Log lines from the first one that begins with `first`, without date and time.
    QStringList linesFrom(const QString& first) const
    {
        QStringList out;
        for (const QString& l : h.logLines())
            out.append(l.section(QLatin1Char(' '), 2));
        // indexOf needs an exact match of the whole stripped line, and it takes the first one. If
        // no line matches, the result is empty, which the tests read as "not logged".
        const qsizetype i = out.indexOf(first);
        return i < 0 ? QStringList() : out.mid(i);
    }

    Harness h;
    int shown = 0;
};

// The PTIMER rows as "Automatik|INTERVALL|LETZTERLAUF|AUTOMATISCHBEENDENUM".
QStringList ptimerRows(Harness& h)
{
    SettingsSession settings(h.dm());
    QSqlQuery q = h.dm().FDConnection1.exec(
        QStringLiteral("SELECT Automatik, INTERVALL, LETZTERLAUF, AUTOMATISCHBEENDENUM FROM PTIMER"));
    QStringList rows;
    while (q.next()) {
        // LETZTERLAUF is written as an ISO date-time and AUTOMATISCHBEENDENUM as a time of day
        // only, so a row reads like "1|30|2026-12-10T10:20:30|00:00:00".
        rows.append(QStringLiteral("%1|%2|%3|%4")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toInt())
                        .arg(db::toDateTime(q.value(2)).toString(Qt::ISODate),
                             db::toDateTime(q.value(3)).time().toString(Qt::ISODate)));
    }
    return rows;
}

} // namespace

TEST(Schedule, StartUpArmsOneMinuteAheadWhenTheLastRunIsLongPast)
{
    // A fresh schedule: last run yesterday at this time, interval 30.
    Scheduled s(at(10, 0, 17));
    // Yesterday 10:00:17 plus 30 minutes is long past, so the alarm is armed for now plus one
    // minute, 10:01:17. The clock widget and the lblnlauf label must show the same time.
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 1, 17));
    EXPECT_TRUE(s.schedule().alarmEnabled());
    EXPECT_FALSE(s.linesFrom(QStringLiteral("Alarm gesetzt auf: 10.12.2026 10:01:17 -1")).isEmpty());
    auto* clock = s.h.form().findChild<AnalogClock*>(QStringLiteral("VrAnalogClock1"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->alarmTime(), at(10, 1, 17));
    EXPECT_EQ(s.h.form().findChild<QLabel*>(QStringLiteral("lblnlauf"))->text(), QStringLiteral("10.12.2026 10:01:17"));
}

TEST(Schedule, NextRunFromLastRunAndInterval)
{
    struct Case {
        QDateTime now;
        QDateTime letzterLauf;
        int intervall;
        QDateTime alarm;
    };
    // Traces: 9:50:30 + 30 min = 10:20:30 is ahead and is used. 9:30 + 30 = 10:00 equals now and
    // is kept. 9:29:59 + 30 = 9:59:59 is past, so 10:00 + 1 min = 10:01. 8:00 + 1440 min = 8:00
    // the next day.
    const Case cases[] = {
        {at(10, 0), at(9, 50, 30), 30, at(10, 20, 30)},        // ahead: last run + interval
        {at(10, 0), at(9, 30), 30, at(10, 0)},                 // due right now: kept
        {at(10, 0), at(9, 29, 59), 30, at(10, 1)},             // past by a second: now + 1 minute
        {at(10, 0), at(8, 0), 1440, QDateTime(kDay.addDays(1), QTime(8, 0))},
    };
    // One fixture serves every case. Each case overrides the clock, LetzterLauf and Intervall,
    // then rearms directly with alarmsetzen.
    Scheduled s(at(10, 0));
    for (const Case& c : cases) {
        s.h.clock.set(c.now);
        s.ctx().LetzterLauf = c.letzterLauf;
        s.ctx().Intervall = c.intervall;
        s.schedule().alarmsetzen();
        EXPECT_EQ(s.schedule().alarmTime(), c.alarm) << c.letzterLauf.toString().toStdString();
        EXPECT_EQ(s.ctx().NaechsterLauf, c.alarm);
    }
}

TEST(Schedule, AlarmFiresOnceItsTimeIsReachedAlsoWhenTheSecondWasSkipped)
{
    struct Case {
        QDateTime tick;
        QDateTime next;
    };
    // On the alarm second, and two seconds late (the window thread was busy).
    for (const Case& c : {Case{at(10, 20, 30), at(10, 50, 30)}, Case{at(10, 20, 32), at(10, 50, 32)}}) {
        Scheduled s(at(10, 0));
        s.schedule().AdvGlowButton3Click(30, true, QTime(0, 0));
        s.ctx().LetzterLauf = at(9, 50, 30);
        s.schedule().alarmsetzen();

        // One second before the alarm nothing fires.
        s.tickAt(at(10, 20, 29));
        EXPECT_EQ(s.shown, 0);
        s.tickAt(c.tick);
        EXPECT_EQ(s.shown, 1);
        EXPECT_EQ(s.ctx().Automatiklauf, 1);
        EXPECT_EQ(s.ctx().LetzterLauf, c.tick);
        EXPECT_EQ(s.schedule().alarmTime(), c.next);
        // A repeated tick in the same second must not fire again, because the alarm has already
        // moved on by the interval.
        s.tickAt(c.tick);
        EXPECT_EQ(s.shown, 1) << "fired twice";

        const QString when = german::dateTimeToStr(c.tick);
        EXPECT_EQ(s.linesFrom(QStringLiteral("Automatiktimer ausgelöst ") + when),
                  (QStringList{QStringLiteral("Automatiktimer ausgelöst ") + when,
                               QStringLiteral("Automatiktimer geplanter Lauf ") + when,
                               QStringLiteral("Alarm gesetzt auf: ") + german::dateTimeToStr(c.next)
                                   + QStringLiteral(" -1"),
                               QStringLiteral("Einstellungen geschrieben"),
                               QStringLiteral("Automatische Ausführung ist eingeschaltet"),
                               QStringLiteral("Fenster DatenaustauschOnlineShops wurde geschlossen")}));
        // PTIMER keeps exactly one row, and its last run is the tick time.
        EXPECT_EQ(ptimerRows(s.h), QStringList{QStringLiteral("1|30|%1|00:00:00").arg(c.tick.toString(Qt::ISODate))});
    }
}

TEST(Schedule, MillisecondsNeitherDelayTheAlarmNorMoveTheNextRun)
{
    // Started at 10:00:17.650: the alarm is armed on the whole second.
    Scheduled s(at(10, 0, 17).addMSecs(650));
    s.schedule().AdvGlowButton3Click(30, true, QTime(0, 0));
    // 10:00:17.650 plus one minute is armed as 10:01:17; the milliseconds are dropped.
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 1, 17));

    // Ticks come at .200 of each second: the alarm second itself fires.
    s.tickAt(at(10, 1, 17).addMSecs(200));
    EXPECT_EQ(s.shown, 1);
    // The recorded last run has no milliseconds, so the next alarm lands on 10:31:17 and not
    // later.
    EXPECT_EQ(s.ctx().LetzterLauf, at(10, 1, 17));
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 31, 17));
    s.tickAt(at(10, 31, 17).addMSecs(200));
    EXPECT_EQ(s.shown, 2);
    EXPECT_EQ(s.schedule().alarmTime(), at(11, 1, 17));
    EXPECT_EQ(ptimerRows(s.h), QStringList{QStringLiteral("1|30|%1|00:00:00").arg(at(10, 31, 17).toString(Qt::ISODate))});

    // A last run stored with milliseconds, and "jetzt ausführen" at .900.
    s.ctx().LetzterLauf = at(11, 0, 40).addMSecs(999);
    s.h.clock.set(at(11, 10));
    s.schedule().alarmsetzen();
    EXPECT_EQ(s.schedule().alarmTime(), at(11, 30, 40));
    s.h.clock.set(at(11, 12, 3).addMSecs(900));
    s.schedule().AdvGlowButton4Click();
    // Run now at 11:12:03.900 records 11:12:03 and arms 11:12:03 + 30 min = 11:42:03.
    EXPECT_EQ(s.ctx().LetzterLauf, at(11, 12, 3));
    EXPECT_EQ(s.schedule().alarmTime(), at(11, 42, 3));
}

TEST(Schedule, AlarmWithAutomaticExecutionOffOnlyRecordsAndRearms)
{
    // With the harness defaults the automatic mode is off. The alarm still fires at 10:01 and
    // rearms at 10:01 + 30 = 10:31, but no window is requested.
    Scheduled s(at(10, 0));
    s.tickAt(at(10, 1));
    EXPECT_EQ(s.shown, 0);
    EXPECT_EQ(s.ctx().Automatiklauf, 0);
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 31));
    EXPECT_FALSE(s.linesFrom(QStringLiteral("Automatische Ausführung ist ausgeschaltet")).isEmpty());
}

TEST(Schedule, StoringTheRunTimeFailsAndTheAlarmGoesOn)
{
    Scheduled s(at(10, 0));
    // A folder in place of the settings file: it cannot be opened.
    ASSERT_TRUE(QFile::remove(s.ctx().Einstellungsdatenbank));
    ASSERT_TRUE(QDir().mkpath(s.ctx().Einstellungsdatenbank));
    s.tickAt(at(10, 1));
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 31));
    const QStringList lines = s.linesFrom(QStringLiteral("Automatiktimer ausgelöst 10.12.2026 10:01:00"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Einstellungen konnten nicht geschrieben werden")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Automatische Ausführung ist ausgeschaltet")));
}

TEST(Schedule, ShutdownTimeComparesTimesOfDay)
{
    struct Case {
        QDateTime start; // the alarm comes a minute later
        QTime abschaltzeit;
        bool ends;
    };
    // Only times of day are compared. At 00:59 the alarm comes at 01:00, which is before 22:00, so
    // the program keeps running, although the date does not matter.
    const Case cases[] = {
        {at(18, 29), QTime(18, 0), true},  // 18:30 is after 18:00
        {at(0, 59), QTime(22, 0), false},  // 01:00 is earlier than 22:00
    };
    for (const Case& c : cases) {
        Scheduled s(c.start);
        s.schedule().AdvGlowButton3Click(60, true, c.abschaltzeit);
        s.tickAt(c.start.addSecs(60));
        const QStringList lines = s.linesFrom(QStringLiteral("Prüfe auf Abschaltzeit ") + german::timeToStr(c.abschaltzeit));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.contains(QStringLiteral("Abschaltzeit erreicht, Programm wird beendet")), c.ends);
        EXPECT_EQ(s.h.form().isVisible(), !c.ends);
        // In both cases the window request goes out before the shutdown check.
        EXPECT_EQ(s.shown, 1); // the request came first
    }
}

TEST(Schedule, RequestDuringARunRunsWhenItHasEnded)
{
    Scheduled s(at(10, 0));
    s.schedule().AdvGlowButton3Click(30, true, QTime(0, 0));
    {
        // Gates nest: closing the inner import gate does not release the run, so processing events
        // below still shows nothing.
        RunGate run(s.schedule());
        {
            RunGate import(s.schedule()); // an import inside the run
            s.ctx().Automatiklauf = 0;    // the run takes the flag at its start
            s.tickAt(at(10, 1));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(s.shown, 0);
        EXPECT_EQ(s.ctx().Automatiklauf, 1);
        // A second request while a run is pending is not queued again, so exactly one run follows.
        s.schedule().AdvGlowButton4Click(); // a second request while still running: one run waits
        EXPECT_EQ(s.shown, 0);
    }
    EXPECT_EQ(s.shown, 0); // after the ending action has returned
    // The waiting run is delivered through the event loop after the outer gate ends. It is not
    // delivered inside the gate's destructor, and a further processEvents adds nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.ctx().Automatiklauf, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.shown, 1);
}

TEST(Schedule, ShutdownWaitsForTheEndOfARun)
{
    Scheduled s(at(18, 29));
    s.schedule().AdvGlowButton3Click(60, true, QTime(18, 0));
    {
        RunGate run(s.schedule());
        // The shutdown is decided and logged at once. Hiding the form waits until the gate ends
        // and events are processed.
        s.tickAt(at(18, 30));
        EXPECT_FALSE(s.linesFrom(QStringLiteral("Abschaltzeit erreicht, Programm wird beendet")).isEmpty());
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.h.form().isVisible());
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.h.form().isVisible());
    EXPECT_EQ(s.shown, 0); // the program ends instead of starting the request
}

TEST(Schedule, EinstellungUebernehmenRewritesTheSingleRow)
{
    Scheduled s(at(10, 0));
    // AdvGlowButton3Click leaves the stored last run at yesterday's 10:00 and rewrites only the
    // mode, interval and shutdown time.
    const QString lastRun = at(10, 0).addDays(-1).toString(Qt::ISODate);
    s.schedule().AdvGlowButton3Click(45, true, QTime(18, 15, 30));
    EXPECT_EQ(ptimerRows(s.h), QStringList{QStringLiteral("1|45|%1|18:15:30").arg(lastRun)});
    s.schedule().AdvGlowButton3Click(20, false, QTime(0, 0));
    EXPECT_EQ(ptimerRows(s.h), QStringList{QStringLiteral("0|20|%1|00:00:00").arg(lastRun)});
    EXPECT_EQ(s.ctx().Intervall, 20);
    EXPECT_EQ(s.ctx().AutomatikModus, 0);
    // The settings connection is closed again after each write.
    EXPECT_FALSE(s.h.dm().FDConnection1.isOpen());
}

TEST(Schedule, RunNowRecordsAndRequestsWhateverTheMode)
{
    Scheduled s(at(10, 0));
    s.h.clock.set(at(10, 0, 5));
    // Run now requests the window and records the run even though the stored mode (first field 0)
    // is off.
    s.schedule().AdvGlowButton4Click();
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.ctx().Automatiklauf, 1);
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 30, 5));
    // value(1) is the line right after the run line. It shows the alarm rearmed at 10:00:05 + 30
    // min.
    EXPECT_EQ(s.linesFrom(QStringLiteral("Automatiktimer 10.12.2026 10:00:05")).value(1),
              QStringLiteral("Alarm gesetzt auf: 10.12.2026 10:30:05 -1"));
    EXPECT_EQ(ptimerRows(s.h), QStringList{QStringLiteral("0|30|%1|00:00:00").arg(at(10, 0, 5).toString(Qt::ISODate))});
}

TEST(Schedule, ARunMovesTheNextRunOnTheClockAndTheLabel)
{
    Scheduled s(at(10, 0));
    // setNaechsterLauf updates the context, the armed alarm and the label together. Ticking at
    // that time then records it as the last run.
    s.schedule().setNaechsterLauf(at(10, 2));
    EXPECT_EQ(s.ctx().NaechsterLauf, at(10, 2));
    EXPECT_EQ(s.schedule().alarmTime(), at(10, 2));
    EXPECT_TRUE(s.schedule().alarmEnabled());
    EXPECT_EQ(s.h.form().findChild<QLabel*>(QStringLiteral("lblnlauf"))->text(), QStringLiteral("10.12.2026 10:02:00"));
    s.tickAt(at(10, 2));
    EXPECT_EQ(s.ctx().LetzterLauf, at(10, 2));
}
