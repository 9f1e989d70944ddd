#pragma once

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_item.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class UserKeyValueCache;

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

// The account's cache of calendar answers: one entry of the account's snapshot cache per range
// ("calendar_range:" + range key), at most kMaxRanges of them, the oldest dropped. Only what the
// entries are read from is kept ("items"), a range whose text is over kMaxRangeBytes is not kept
// at all, and one older than kMaxAgeDays reads as none, so a hostile or padded answer cannot grow
// the cache without bound. Texts are written and parsed off the main thread. Nothing of it lives
// in the preferences any more: retiredPreferenceKey() is what older builds kept there.
class CalendarRangeCache
{
public:
    static constexpr int kMaxRanges = 8;
    static constexpr qsizetype kMaxRangeBytes = 4 * 1024 * 1024;
    static constexpr int kMaxAgeDays = 30;

    static QString entryPrefix() { return QStringLiteral("calendar_range:"); }
    static QString entryKey(const QString& rangeKey) { return entryPrefix() + rangeKey; }
    // The preference older builds kept a user's ranges under ("calendar_ranges_v1_" + user id).
    static QString retiredPreferenceKey(const QString& userId);
    static QString retiredPreferencePrefix() { return QStringLiteral("calendar_ranges_v1_"); }

    // The range becomes the newest; the oldest beyond the limit are dropped. Never throws: a
    // failed write is logged and keeps the old cache; a range too large to keep removes its
    // older copy.
    [[nodiscard]] static QCoro::Task<void> write(UserKeyValueCache& cache, QString rangeKey, Json answer);
    // write() in its two steps, for a writer whose cache may go while the text is made: the text
    // kept of an answer (made on the CPU pool; none when too large to keep), then its storing.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> keptText(Json answer);
    [[nodiscard]] static QCoro::Task<void> store(UserKeyValueCache& cache, QString rangeKey, std::optional<QString> text);
    // None for no cache, a damaged or stale one, or a failed read.
    [[nodiscard]] static QCoro::Task<std::optional<CalendarEntries>> read(UserKeyValueCache& cache, QString rangeKey,
                                                                         Instant now);
    [[nodiscard]] static QCoro::Task<void> clear(UserKeyValueCache& cache);
};

} // namespace tolvik
