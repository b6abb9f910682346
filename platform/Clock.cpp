#include "platform/Clock.h"

QDateTime SystemClock::now() const
{
    // Whole milliseconds are kept; local time as the rest of the program shows it.
    return QDateTime::currentDateTime();
}

QDateTime wholeSecond(const QDateTime& t)
{
    return t.addMSecs(-t.time().msec());
}
