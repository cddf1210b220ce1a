/*
 * Reads Qt's UTC clock anew on each call; midnight wraps it to 0.
 */
#include "desktop/SystemClock.h"

#include <QDateTime>

std::uint32_t SystemUtcTimeOfDayMs()
{
    return static_cast<std::uint32_t>(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay());
}
