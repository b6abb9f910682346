#include "platform/Clock.h"

QDateTime SystemClock::now() const
{
    // Whole milliseconds are kept; local time as the rest of the program shows it.
    return QDateTime::currentDateTime();
}
