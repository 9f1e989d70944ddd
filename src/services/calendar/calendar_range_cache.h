#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

namespace tolvik {

class Preferences;

// A span of calendar entries the calendar caches by key.
struct CalendarRangeQuery
{
    Instant from;
    Instant until;

    // From the start of today (local time) to the start of the day seven days later.
    static CalendarRangeQuery upcoming(Instant now);
    QString key() const;
};

// The per-user cache of calendar answers: "calendar_ranges_v1_" + user id, a
// JSON object of at most kMaxRanges ranges, the oldest written dropped first.
class CalendarRangeCache
{
public:
    static constexpr int kMaxRanges = 8;

    static QString preferenceKey(const QString& userId);
    // Errors are swallowed.
    static void write(Preferences& prefs, const QString& userId, const QString& rangeKey, const Json& answer);
};

} // namespace tolvik
