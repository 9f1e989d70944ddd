#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/week_report.h"
#include "providers/state/provider.h"
#include "providers/time_tracking/cached_week_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <compare>
#include <optional>
#include <variant>
#include <vector>

namespace tolvik {

class TimeEntriesService;

struct WeekReportKey
{
    QString teamId;
    std::optional<QString> userId;
    Instant weekStart;

    bool operator==(const WeekReportKey&) const = default;
    std::weak_ordering operator<=>(const WeekReportKey& other) const
    {
        if (const int team = QString::compare(teamId, other.teamId); team != 0)
            return team < 0 ? std::weak_ordering::less : std::weak_ordering::greater;
        if (userId != other.userId) {
            if (!userId || !other.userId)
                return !userId ? std::weak_ordering::less : std::weak_ordering::greater;
            return *userId < *other.userId ? std::weak_ordering::less : std::weak_ordering::greater;
        }
        return weekStart <=> other.weekStart;
    }
};

// The cache-first week reads; each lives while watched and is made anew for another user.
using TrackerStatusNotifier = CachedWeekNotifier<TrackerStatus>;
using WeekReportNotifier = CachedWeekNotifier<WeekReport>;

extern const FamilyProvider<TrackerStatusNotifier, std::monostate> trackerStatusFamily;
// The desktop tracker's status on the server ("time:tracker"), reread on own time only.
inline const FamilyMember<TrackerStatusNotifier, std::monostate> trackerStatusProvider{trackerStatusFamily, {}};
// A team's week ("time:week:<team>:<day>[:<user>]").
extern const FamilyProvider<WeekReportNotifier, WeekReportKey> weekReportProvider;
// The user's own entries of the week from its start ("time:mine:<day>").
extern const FamilyProvider<WeekEntriesNotifier, Instant> myWeekEntriesProvider;

QString weekReportSnapshotKey(const WeekReportKey& key);
QString myWeekSnapshotKey(Instant weekStart);

// The user's entries from the week start to exactly 604,800 s later, at most ten pages; a
// cursor met again ends the paging with what was read.
[[nodiscard]] QCoro::Task<std::vector<TimeEntry>> loadMyWeek(const TimeEntriesService* service, Instant weekStart);

} // namespace tolvik
