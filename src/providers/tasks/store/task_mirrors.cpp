#include "providers/tasks/store/task_mirrors.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <memory>

namespace tolvik {

std::optional<TaskMirrorRecord> TaskMirrorsNotifier::taskById(const QString& taskId) const
{
    const auto found = state().constFind(taskId);
    if (found == state().cend())
        return std::nullopt;
    return *found;
}

void TaskMirrorsNotifier::put(const QString& taskId, TaskMirrorRecord record)
{
    QHash<QString, TaskMirrorRecord> tasks = state();
    tasks.insert(taskId, std::move(record));
    setState(std::move(tasks));
}

void TaskMirrorsNotifier::putAll(const QHash<QString, TaskMirrorRecord>& records)
{
    if (records.isEmpty())
        return;
    QHash<QString, TaskMirrorRecord> tasks = state();
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        tasks.insert(it.key(), it.value());
    setState(std::move(tasks));
}

void TaskMirrorsNotifier::loadTaskDetail(const QString& taskId)
{
    if (_loader)
        _loader(taskId);
}

namespace {

TaskMirrorRecord taskMirrorsRecordOf(StateContainer& window, const Task& task)
{
    TaskMirrorRecord record;
    record.source = task->source;
    record.postsAsUser = task->source && taskMirrorAccess(window, task).isConnected;
    return record;
}

// The tasks whose records the holder keeps, as last seen (the store's copy, else the one read).
struct TaskMirrorsFeed
{
    QHash<QString, Task> known;
    bool following = false;
    QList<Task> lastStoreTasks; // the store's list at the last pass: an unchanged list is not read again
};

const Task* taskMirrorsHeldTask(const TaskState& store, const QString& taskId)
{
    for (const Task& task : store.tasks) {
        if (task->id == taskId)
            return &task;
    }
    return nullptr;
}

// The kept records again from the store's copies and the connections now.
void taskMirrorsRefresh(StateContainer& window, TaskMirrorsNotifier& mirrors, TaskMirrorsFeed& feed)
{
    if (feed.known.isEmpty())
        return;
    const TaskState& store = window.read(taskProvider).state();
    const bool listChanged = store.tasks.constData() != feed.lastStoreTasks.constData()
                             || store.tasks.size() != feed.lastStoreTasks.size();
    if (listChanged) {
        feed.lastStoreTasks = store.tasks;
        for (const Task& task : store.tasks) {
            auto known = feed.known.find(task->id);
            if (known != feed.known.end())
                *known = task;
        }
    }
    QHash<QString, TaskMirrorRecord> changed;
    for (auto it = feed.known.cbegin(); it != feed.known.cend(); ++it) {
        TaskMirrorRecord next = taskMirrorsRecordOf(window, it.value());
        if (mirrors.taskById(it.key()) != next)
            changed.insert(it.key(), std::move(next));
    }
    mirrors.putAll(changed);
}

void taskMirrorsKeep(StateContainer& window, TaskMirrorsNotifier& mirrors, TaskMirrorsFeed& feed, const Task& task)
{
    feed.known.insert(task->id, task);
    mirrors.put(task->id, taskMirrorsRecordOf(window, task));
}

QCoro::Task<void> taskMirrorsRead(QPointer<StateContainer> window, QPointer<TaskMirrorsNotifier> mirrors,
                                  std::shared_ptr<TaskMirrorsFeed> feed, AccountSession* session, QString taskId)
{
    const std::optional<Task> task = co_await TaskService::of(*session).getTaskById(taskId);
    if (!task || !window || !mirrors || window->session() != session)
        co_return;
    taskMirrorsKeep(*window, *mirrors, *feed, *task);
}

} // namespace

const Provider<TaskMirrorsNotifier> taskMirrorsProvider{"taskMirrorsProvider", [](StateContainer& container) {
    auto mirrors = std::make_unique<TaskMirrorsNotifier>();
    AccountSession* session = sessionOf(container);
    if (!session)
        return mirrors;
    QPointer<StateContainer> window(&container);
    QPointer<TaskMirrorsNotifier> self(mirrors.get());
    auto feed = std::make_shared<TaskMirrorsFeed>();
    mirrors->setLoader([window, self, session, feed](const QString& taskId) {
        if (!window || !self || window->session() != session)
            return;
        if (!feed->following) {
            feed->following = true;
            const auto refresh = [window, self, feed](const auto&) {
                if (window && self)
                    taskMirrorsRefresh(*window, *self, *feed);
            };
            listen(window->read(taskProvider), self, refresh);
            listen(window->read(taskMirrorAccountsProvider), self, refresh);
            listen(window->read(personalTeamIdProvider), self, refresh);
        }
        if (const Task* held = taskMirrorsHeldTask(window->read(taskProvider).state(), taskId)) {
            taskMirrorsKeep(*window, *self, *feed, *held);
            return;
        }
        spawn(taskMirrorsRead(window, self, feed, session, taskId), "read a task's mirroring");
    });
    return mirrors;
}};

} // namespace tolvik
