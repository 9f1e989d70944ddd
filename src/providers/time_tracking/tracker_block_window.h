#pragma once

#include "providers/time_tracking/tracker_block_operations.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// A tracker with nothing recorded on this computer (no tracker here, or a session it cannot
// watch): blocks show their apps only and every delete of a part is refused.
class NoTrackerBlockTracker final : public TrackerBlockTracker
{
public:
    bool recordedHere(const TimeEntry&) const override { return false; }
    std::vector<TrackerLocalWindow> windowsOf(const std::vector<TimeEntry>&) override { return {}; }
    std::vector<TrackerLocalWindow> windowsBetween(std::optional<Instant>, std::optional<Instant>) override { return {}; }
    QHash<QString, TrackerRole> rolesOf(const std::vector<TimeEntry>&, const std::vector<TrackerLocalWindow>&) const override
    {
        return {};
    }
    TrackerRowDetails rowDetails(const std::vector<TimeEntry>& entries) override;
    std::optional<QString> localTitle(const QString&) const override { return std::nullopt; }
    QCoro::Task<std::optional<Instant>> cutOpenBlock(QString clientId) override;
    QCoro::Task<void> endActivitiesOf(QStringList clientIds) override;
    void runMoved(const std::vector<TimeEntry>&, bool, const std::optional<QString>&) override {}
    QCoro::Task<void> notedNotWork(TimeEntry entry) override;
    void windowMoved(const TrackerResource&, Instant, bool, const std::optional<QString>&, const std::optional<QString>&,
                     const QStringList&) override
    {
    }
    void setWindowRole(const std::vector<TimeEntry>&, const TrackerLocalWindow&, TrackerRole) override {}
    void forgetTitles(const QStringList&, const QStringList&) override {}
    void neverTrack(const std::optional<QString>&, const QString&, const std::optional<QString>&, TrackerLevel,
                    const std::optional<QString>&) override
    {
    }
};

// What a window hands the block sheet and its change-task picker, read from its state
// container when the sheet opens.
struct TrackerBlockWindow
{
    std::shared_ptr<TrackerBlockTracker> tracker;
    std::shared_ptr<TrackerBlockStore> store;
    std::function<QList<Task>()> tasks; // the task store's list, read at each call
    std::optional<QString> userId;
    QSet<QString> runningTaskIds;
    std::function<QCoro::Task<QList<Task>>(QString query)> searchTasks; // 20 at most
    std::function<QCoro::Task<QList<Task>>(QStringList ids)> fetchTasks;
    // A task in progress by the user; none when the store made none; throws its refusal.
    std::function<QCoro::Task<std::optional<QString>>(QString title)> createTask;

    static TrackerBlockWindow of(StateContainer& state, WeekEntriesNotifier* week);
};

} // namespace tolvik
