#include "providers/time_tracking/tracker_block_window.h"

#include "models/tasks/records/task.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/time_tracking/tracker_task_hooks.h"
#include "providers/wallet/currency_notifier.h"
#include "services/tasks/task_service.h"

#include <QPointer>

namespace tolvik {

TrackerRowDetails NoTrackerBlockTracker::rowDetails(const std::vector<TimeEntry>&)
{
    return {};
}

QCoro::Task<std::optional<Instant>> NoTrackerBlockTracker::cutOpenBlock(QString)
{
    co_return std::nullopt;
}

QCoro::Task<void> NoTrackerBlockTracker::endActivitiesOf(QStringList)
{
    co_return;
}

QCoro::Task<void> NoTrackerBlockTracker::notedNotWork(TimeEntry)
{
    co_return;
}

TrackerBlockWindow TrackerBlockWindow::of(StateContainer& state, WeekEntriesNotifier* week)
{
    TrackerBlockWindow window;
    DesktopTrackerNotifier* tracker = state.read(desktopTrackerProvider).state();
    if (tracker)
        window.tracker = std::make_shared<DesktopTrackerBlockTracker>(*tracker);
    else
        window.tracker = std::make_shared<NoTrackerBlockTracker>();
    window.userId = state.read(walletUserIdProvider).state();
    TimeTrackingNotifier& store = state.read(timeTrackingProvider);
    window.store = std::make_shared<TimeTrackingBlockStore>(store, week, window.userId.value_or(QString()));
    for (const TimeEntry& running : store.state().running)
        for (const QString& id : running.taskIds())
            window.runningTaskIds.insert(id);

    QPointer<StateContainer> guarded(&state);
    window.tasks = [guarded] { return guarded ? trackerWindowTasks(*guarded) : QList<Task>{}; };
    window.searchTasks = [guarded](QString query) -> QCoro::Task<QList<Task>> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            co_return QList<Task>{};
        QCoro::Task<QList<Task>> read = TaskService::of(*session).searchTasks(std::move(query), 20);
        co_return co_await std::move(read);
    };
    window.fetchTasks = [guarded](QStringList ids) -> QCoro::Task<QList<Task>> {
        AccountSession* session = guarded ? sessionOf(*guarded) : nullptr;
        if (!session)
            co_return QList<Task>{};
        QCoro::Task<std::optional<QList<Task>>> read = TaskService::of(*session).getTasksByIds(std::move(ids));
        co_return (co_await std::move(read)).value_or(QList<Task>{});
    };
    const QString creator = window.userId.value_or(QString());
    window.createTask = [guarded, creator](QString title) -> QCoro::Task<std::optional<QString>> {
        // Read before the first wait: the window may be gone by the answer.
        const auto create = guarded ? guarded->read(trackerTaskHooksProvider).hooks().createTask : nullptr;
        if (!create)
            co_return std::nullopt;
        NewTaskRequest request;
        request.creatorId = creator;
        request.title = std::move(title);
        request.status = TaskStatus::inProgress;
        QCoro::Task<std::optional<Task>> made = create(*guarded, std::move(request));
        const std::optional<Task> task = co_await std::move(made);
        co_return task ? std::optional<QString>((*task)->id) : std::nullopt;
    };
    return window;
}

} // namespace tolvik
