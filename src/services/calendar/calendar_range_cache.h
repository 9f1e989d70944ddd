#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_item.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// A span of calendar entries: from (inclusive), until (exclusive), the workspace or none for the
// personal calendar. Equal exactly when the keys are.
struct CalendarRangeQuery
{
    Instant from;
    Instant until;
    std::optional<QString> teamId;

    // From the start of the moment's local day to local midnight seven calendar days later.
    static CalendarRangeQuery upcoming(Instant now);
    // The days the view shows around the anchor.
    static CalendarRangeQuery forView(CalendarViewMode mode, Instant anchor);
    // The parts of key() again; none when it does not read.
    static std::optional<CalendarRangeQuery> fromKey(const QString& key);

    // The workspace id or "personal", from and until in the wire form, joined by "|".
    QString key() const;
    bool operator==(const CalendarRangeQuery& other) const { return key() == other.key(); }
};

// The per-user cache of calendar answers: "calendar_ranges_v1_" + user id, a JSON object of at
// most kMaxRanges raw answer bodies by range key, in the order last written. The window and the
// background push path both write it, so every write goes through write(), which reads, changes
// and stores the entry with no other write in between.
class CalendarRangeCache
{
public:
    static constexpr int kMaxRanges = 8;

    static QString preferenceKey(const QString& userId);
    // The range becomes the newest; the oldest beyond the limit are dropped. Errors are swallowed:
    // a stored value that is not an object is replaced.
    static void write(Preferences& prefs, const QString& userId, const QString& rangeKey, const Json& answer);
    // None for no cache, a damaged one, or a range stored as null.
    static std::optional<CalendarEntries> read(const Preferences& prefs, const QString& userId, const QString& rangeKey);
    static void clear(Preferences& prefs, const QString& userId);
};

} // namespace tolvik
