#include "providers/time_tracking/cached_week_reads.h"

#include "providers/state/state_container.h"
#include "providers/time_tracking/time_tracking_inputs.h"
#include "services/time_tracking/time_entries_service.h"
#include "services/wallet/reward_events_service.h"

#include <QSet>

namespace tolvik {

namespace {

constexpr qint64 kMyWeekSeconds = 604800;
constexpr int kMyWeekMaxPages = 10;

template <typename T>
CachedWeekDeps<T> cachedWeekDepsOf(const TimeTrackingInputs& inputs, QString key, bool ownOnly)
{
    CachedWeekDeps<T> deps;
    deps.userId = inputs.userId;
    deps.cache = inputs.cache;
    deps.key = std::move(key);
    deps.minIntervalMs = inputs.rereadIntervalMs;
    deps.changes = timeChangesOf(inputs.changes);
    deps.onConnect = inputs.onConnect;
    deps.ownOnly = ownOnly;
    deps.retries = inputs.retries;
    return deps;
}

} // namespace

QString weekReportSnapshotKey(const WeekReportKey& key)
{
    QString out = QStringLiteral("time:week:") + key.teamId + QLatin1Char(':') + entryDayText(key.weekStart);
    if (key.userId)
        out += QLatin1Char(':') + *key.userId;
    return out;
}

QString myWeekSnapshotKey(Instant weekStart)
{
    return QStringLiteral("time:mine:") + entryDayText(weekStart);
}

QCoro::Task<std::vector<TimeEntry>> loadMyWeek(const TimeEntriesService* service, Instant weekStart)
{
    const Instant until = weekStart.plusMicros(kMyWeekSeconds * 1'000'000);
    std::vector<TimeEntry> entries;
    std::optional<QString> cursor;
    QSet<QString> readCursors;
    for (int page = 0; page < kMyWeekMaxPages; ++page) {
        TimeEntryPage answer = co_await service->mine(cursor, weekStart, until);
        entries.insert(entries.end(), answer.entries.begin(), answer.entries.end());
        // A cursor met again would read the same pages again: what was read stands.
        if (!answer.nextCursor || readCursors.contains(*answer.nextCursor))
            break;
        readCursors.insert(*answer.nextCursor);
        cursor = answer.nextCursor;
    }
    co_return entries;
}

const FamilyProvider<TrackerStatusNotifier, std::monostate> trackerStatusFamily{
    "trackerStatusProvider",
    [](StateContainer& container, const std::monostate&) {
        const TimeTrackingInputs inputs = readTimeTrackingInputs(container);
        CachedWeekDeps<TrackerStatus> deps = cachedWeekDepsOf<TrackerStatus>(inputs, QStringLiteral("time:tracker"), true);
        TimeEntriesService* service = inputs.service;
        deps.decode = [](const Json& json) { return TrackerStatus::fromJson(json); };
        deps.encode = [](const TrackerStatus& status) { return status.toJson(); };
        deps.load = [service]() { return service->trackerStatus(); };
        auto holder = std::make_unique<TrackerStatusNotifier>(std::move(deps));
        rebuildOnInputChange(container, *holder, [](StateContainer& owner) { owner.invalidate(trackerStatusProvider); });
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<WeekReportNotifier, WeekReportKey> weekReportProvider{
    "weekReportProvider",
    [](StateContainer& container, const WeekReportKey& key) {
        const TimeTrackingInputs inputs = readTimeTrackingInputs(container);
        CachedWeekDeps<WeekReport> deps = cachedWeekDepsOf<WeekReport>(inputs, weekReportSnapshotKey(key), false);
        TimeEntriesService* service = inputs.service;
        deps.decode = [](const Json& json) { return WeekReport::fromJson(json); };
        deps.encode = [](const WeekReport& report) { return report.toJson(); };
        deps.load = [service, key]() { return service->weekReport(key.teamId, key.userId, key.weekStart); };
        auto holder = std::make_unique<WeekReportNotifier>(std::move(deps));
        rebuildOnInputChange(container, *holder, [key](StateContainer& owner) { owner.invalidate(weekReportProvider(key)); });
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<WeekEntriesNotifier, Instant> myWeekEntriesProvider{
    "myWeekEntriesProvider",
    [](StateContainer& container, const Instant& weekStart) {
        const TimeTrackingInputs inputs = readTimeTrackingInputs(container);
        CachedWeekDeps<std::vector<TimeEntry>> deps =
            cachedWeekDepsOf<std::vector<TimeEntry>>(inputs, myWeekSnapshotKey(weekStart), true);
        TimeEntriesService* service = inputs.service;
        deps.decode = [](const Json& json) { return TimeTrackingNotifier::parseEntries(json); };
        deps.encode = [](const std::vector<TimeEntry>& entries) { return timeEntriesToJson(entries); };
        deps.load = [service, weekStart]() { return loadMyWeek(service, weekStart); };
        auto holder = std::make_unique<WeekEntriesNotifier>(std::move(deps));
        rebuildOnInputChange(container, *holder,
                             [weekStart](StateContainer& owner) { owner.invalidate(myWeekEntriesProvider(weekStart)); });
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
