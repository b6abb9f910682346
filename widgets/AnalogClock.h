#pragma once

#include <QDateTime>
#include <QWidget>

// Drawn analog clock with hour, minute and second hands and a mark at its alarm time.
// It only shows: the main window's one-second tick sets the time, the schedule the alarm.
class AnalogClock : public QWidget {
    Q_OBJECT
public:
    explicit AnalogClock(QWidget* parent = nullptr);

    void setTime(const QTime& t);
    void setAlarmTime(const QDateTime& t);
    QDateTime alarmTime() const { return alarmTime_; }

    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawFace(QPainter& p) const;
    static void drawHand(QPainter& p, qreal degrees, qreal length, qreal width, const QColor& colour);

    QTime time_;
    QDateTime alarmTime_;
};
