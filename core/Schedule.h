#pragma once

#include <QDateTime>
#include <QObject>
#include <QTime>
#include <functional>

struct AppContext;
class Log;
class TDM2;

// What the schedule shows in the main window.
class ScheduleView {
public:
    virtual ~ScheduleView() = default;
    // The panel "Einstellungen".
    virtual void showScheduleSettings(int intervall, bool automatik, const QTime& abschaltzeit) = 0;
    virtual void showLetzterLauf(const QDateTime& letzterLauf) = 0;
    // The clock's alarm time and the label of the next run.
    virtual void showNaechsterLauf(const QDateTime& naechsterLauf) = 0;
};

// The schedule of unattended runs: every Intervall minutes after the last run the alarm
// records the run, re-arms and, with automatic execution on, requests a run of the exchange
// (Automatiklauf = 1, then the action "Online-Shops"). The alarm also ends the program once
// the shutdown time of day has passed.
//
// Only one action runs at a time: an import, a run, an export or an upload holds the gate
// (RunGate), and a request or a shutdown that comes meanwhile waits for its end.
class Schedule {
public:
    struct Actions {
        std::function<void()> onlineShops; // ActOnlineShopsExecute
        std::function<void()> beenden;     // ActBeendenExecute
    };

    Schedule(AppContext& ctx, Log& log, TDM2& dm, ScheduleView& view, Actions actions);

    // Shows the values, computes NaechsterLauf and arms the alarm.
    void alarmsetzen();
    // One tick of the clock: the alarm fires once its time has been reached.
    void tick();
    void VrAnalogClock1Alarm();
    // "Einstellung übernehmen" with the values of the panel "Einstellungen".
    void AdvGlowButton3Click(int intervall, bool automatik, const QTime& abschaltzeit);
    // "Importe und Exporte jetzt ausführen".
    void AdvGlowButton4Click();

    QDateTime alarmTime() const { return alarmTime_; }
    bool alarmEnabled() const { return alarmEnabled_; }
    // Moves the next run (the exchange's run does when NaechsterLauf lies in the past):
    // NaechsterLauf, the alarm time and the label; the alarm switch stays as it is.
    void setNaechsterLauf(const QDateTime& t);

    // Begin and end of an action; what waited runs right after the outermost end.
    void beginRun() { ++running_; }
    void endRun();
    bool runInProgress() const { return running_ > 0; }

private:
    QDateTime now() const;
    void requestRun();
    void writeLetzterLauf();
    void checkShutdown();
    void releasePending();

    AppContext& ctx_;
    Log& log_;
    TDM2& dm_;
    ScheduleView& view_;
    Actions actions_;

    QDateTime alarmTime_;
    bool alarmEnabled_ = false;
    bool inAlarm_ = false;

    int running_ = 0;
    bool requestPending_ = false;
    bool shutdownPending_ = false;
    QObject queue_; // owner of the queued release, so it dies with the schedule
};

// Holds the schedule's gate for one action.
class RunGate {
public:
    explicit RunGate(Schedule& s) : s_(s) { s_.beginRun(); }
    ~RunGate() { s_.endRun(); }
    RunGate(const RunGate&) = delete;
    RunGate& operator=(const RunGate&) = delete;

private:
    Schedule& s_;
};
