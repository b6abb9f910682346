/*
 * Paints a clock face scaled to the widget. setTime and setAlarmTime store a value and ask for a
 * repaint. The alarm is drawn as a thin red hand at its hour angle before the time hands, so they
 * lie over it. An invalid time leaves only the face and the alarm hand.
 */
#include "widgets/AnalogClock.h"

#include <QPainter>
#include <algorithm>

namespace {

// The face is drawn on a 200 × 200 square centred on the widget.
constexpr qreal kRadius = 96;

qreal hourDegrees(const QTime& t)
{
    // 30° per hour plus the minute fraction; 15:30, for example, gives 30 × 3.5 = 105°.
    return 30.0 * ((t.hour() % 12) + t.minute() / 60.0);
}

} // namespace

AnalogClock::AnalogClock(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(90, 90);
}

void AnalogClock::setTime(const QTime& t)
{
    time_ = t;
    update();
}

void AnalogClock::setAlarmTime(const QDateTime& t)
{
    alarmTime_ = t;
    update();
}

void AnalogClock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre, then the 200-unit square is fitted to the shorter side. For
    // a 300 × 150 widget, the scale is 0.75 and the radius 72 px.
    p.translate(width() / 2.0, height() / 2.0);
    const qreal side = std::min(width(), height());
    p.scale(side / 200.0, side / 200.0);
    drawFace(p);
    if (alarmTime_.isValid())
        drawHand(p, hourDegrees(alarmTime_.time()), 70, 2, QColor(0xCC, 0x33, 0x33));
    if (!time_.isValid())
        return;
    drawHand(p, hourDegrees(time_), 50, 6, palette().color(QPalette::WindowText));
    // 6° per minute plus the seconds fraction; 10:20:30 gives 123°.
    drawHand(p, 6.0 * (time_.minute() + time_.second() / 60.0), 80, 4, palette().color(QPalette::WindowText));
    drawHand(p, 6.0 * time_.second(), 88, 1, QColor(0x0B, 0x61, 0x0B));
}

void AnalogClock::drawFace(QPainter& p) const
{
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.setBrush(palette().color(QPalette::Base));
    p.drawEllipse(QPointF(0, 0), kRadius, kRadius);
    for (int mark = 0; mark < 60; ++mark) {
        p.save();
        // 60 marks 6° apart. Every fifth mark is longer and thicker.
        p.rotate(6.0 * mark);
        const bool hour = mark % 5 == 0;
        p.setPen(QPen(palette().color(QPalette::WindowText), hour ? 3 : 1));
        p.drawLine(QPointF(0, -kRadius + (hour ? 12 : 5)), QPointF(0, -kRadius + 2));
        p.restore();
    }
}

void AnalogClock::drawHand(QPainter& p, qreal degrees, qreal length, qreal width, const QColor& colour)
{
    p.save();
    p.rotate(degrees);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // Angle 0 points to 12, since −y is up. The hand reaches 10 units past the centre on the
    // opposite side.
    p.drawLine(QPointF(0, 10), QPointF(0, -length));
    p.restore();
}
