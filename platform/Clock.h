#pragma once

#include <QDateTime>

// The one source of "now". The program uses the system clock; tests set a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The time cut to its whole second.
QDateTime wholeSecond(const QDateTime& t);

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime start) : current_(std::move(start)) {}
    QDateTime now() const override { return current_; }
    void set(const QDateTime& t) { current_ = t; }
    void advanceSecs(qint64 secs) { current_ = current_.addSecs(secs); }

private:
    QDateTime current_;
};
