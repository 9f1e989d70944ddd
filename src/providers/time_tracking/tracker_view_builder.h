#pragma once

#include "models/tasks/records/task.h"
#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/time_run.h"
#include "models/time_tracking/tracker_view.h"
#include "providers/theme/theme_state.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class StateContainer;
class TrackerBlockTracker;
class TrackerWendo;

// The assistant thread's part of the view.
struct TrackerViewWendo
{
    std::vector<TrackerWendoLine> lines;
    bool working = false;
    std::optional<QString> threadId;
    std::optional<Instant> readAt;
};

// Everything the tracker view is built from, read at one moment.
struct TrackerViewSources
{
    DesktopTrackerState state;
    // This computer's details of blocks (titles, sites, windows, roles); none: nothing recorded here.
    TrackerBlockTracker* tracker = nullptr;
    std::optional<TrackerStatus> status; // none before the first read
    QList<Task> tasks;
    std::vector<TimeEntry> running;
    std::vector<TimeEntry> tracking;
    ThemeState theme;
    std::optional<TrackerViewWendo> wendo;
    Instant now;
};

// The task title rule: the listed task's title, else the allocation title, else `fallback`;
// an empty title is "Untitled task".
class TrackerTaskTitles
{
public:
    TrackerTaskTitles(const QList<Task>& tasks, QHash<QString, QString> allocationTitles);
    const Task* taskOf(const QString& taskId) const;
    QString titleOf(const QString& taskId, const QString& fallback = QStringLiteral("A task")) const;
    const QHash<QString, QString>& allocationTitles() const { return _titles; }

private:
    const QList<Task>& _tasks;
    QHash<QString, int> _index; // first task of each id
    QHash<QString, QString> _titles;
};

// Task id -> the title the latest allocation carrying one gives it.
QHash<QString, QString> allocationTitles(const std::vector<TimeEntry>& entries);
// The sentence for a block's match reason; none for an unknown reason.
std::optional<QString> trackerWhyNow(const std::optional<QString>& reason);
// The start of a manual timer on the open block's task, its earlier pieces counted.
std::optional<Instant> trackerManualSince(const TrackerNow& now, const std::vector<TimeEntry>& running);
// How long the run the open block continues worked before the block began, in seconds.
qint64 trackerRunWorkedBefore(const std::optional<TrackerBlock>& block, const std::vector<TimeEntry>& weekEntries,
                              const std::vector<TimeEntry>& tracking);
// Whole minutes tracked on the local day of `day`: stored minutes, or wall time of the merged
// spans while something is open or the open block has not come back from the server yet.
qint64 trackerTodayMinutes(const std::vector<TimeEntry>& entries, Instant day, const std::optional<TrackerBlock>& current,
                           Instant now);
// The runs with an entry started on the local day of `day`, latest first; candidates dropped.
std::vector<TimeRun> trackerTodayRuns(const std::vector<TimeEntry>& entries, Instant day, Instant now);

TrackerNowView trackerNowView(const TrackerNow& now, const TrackerTaskTitles& titles,
                              const std::function<QStringList(const QString& clientId)>& domainsOf,
                              const std::optional<Instant>& manualSince, qint64 workedBeforeSeconds);
std::vector<TrackerWatch> trackerWatches(const TrackerNow& now, const TrackerTaskTitles& titles);
TrackerTheme trackerThemeOf(const ThemeState& theme);

// The view over the sources and the held week's entries (any list of entries).
TrackerView buildTrackerViewFrom(const TrackerViewSources& sources, const std::vector<TimeEntry>& weekEntries);
// The same over the window's state container at `now`; none without the account's tracker.
std::optional<TrackerView> buildTrackerView(StateContainer& container, const std::vector<TimeEntry>& weekEntries,
                                            const TrackerWendo* wendo, Instant now);

} // namespace tolvik
