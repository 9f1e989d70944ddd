#include "providers/blockers/blocker_writes.h"

#include "providers/blockers/blockers_service_provider.h"
#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/blockers/blockers_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QUuid>

#include <algorithm>

namespace tolvik {
namespace {

// A goal's blockers and count as they were, by goal id.
struct HeldGoalBlockers
{
    QList<Blocker> blockers;
    qint64 total = 0;
};
using GoalBlockersListing = QHash<QString, HeldGoalBlockers>;

bool blockerListHasId(const QList<Blocker>& list, const QString& id)
{
    return std::any_of(list.cbegin(), list.cend(), [&id](const Blocker& b) { return b.id == id; });
}

QList<Blocker> blockersWithout(const QList<Blocker>& list, const QString& id)
{
    if (!blockerListHasId(list, id))
        return list;
    QList<Blocker> out;
    for (const Blocker& blocker : list)
        if (blocker.id != id)
            out.append(blocker);
    return out;
}

QList<Blocker> blockersReplacing(const QList<Blocker>& list, const QString& id, const Blocker& with)
{
    if (!blockerListHasId(list, id))
        return list;
    QList<Blocker> out = list;
    for (Blocker& blocker : out)
        if (blocker.id == id)
            blocker = with;
    return out;
}

// The loaded goal details (their own goal only) that list the blocker.
GoalBlockersListing goalBlockersListing(const GoalsNotifier* goals, const QString& blockerId)
{
    GoalBlockersListing listing;
    if (!goals)
        return listing;
    const auto& details = goals->state().details;
    for (auto it = details.cbegin(); it != details.cend(); ++it) {
        const Goal& goal = it->goal;
        if (blockerListHasId(goal.blockers, blockerId))
            listing.insert(it.key(), HeldGoalBlockers{goal.blockers, goal.blockersTotal});
    }
    return listing;
}

void editGoalBlockers(GoalsNotifier* goals, const GoalBlockersListing& listing,
                      const std::function<QList<Blocker>(const QList<Blocker>&)>& edit)
{
    if (!goals)
        return;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        goals->mapGoal(it.key(), [&edit](const Goal& goal) {
            const QList<Blocker> next = edit(goal.blockers);
            const qint64 total = std::max<qint64>(0, goal.blockersTotal + next.size() - goal.blockers.size());
            return goal.copyWith({.blockers = next, .blockersTotal = total});
        });
    }
}

void putBackGoalBlockers(GoalsNotifier* goals, const GoalBlockersListing& listing)
{
    if (!goals)
        return;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        const HeldGoalBlockers held = it.value();
        goals->mapGoal(it.key(), [&held](const Goal& goal) {
            return goal.copyWith({.blockers = held.blockers, .blockersTotal = held.total});
        });
    }
}

} // namespace

BlockerWrites::BlockerWrites(BlockerWritesDeps deps)
    : _deps(std::move(deps)), _tasks(_deps.tasks), _goals(_deps.goals)
{
}

BlockerWrites::~BlockerWrites() = default;

QString BlockerWrites::failureText(const std::exception_ptr& error)
{
    if (const auto* api = failureAs<BackendApiException>(error))
        return api->message();
    return QStringLiteral("Couldn't reach the server.");
}

void BlockerWrites::tell(const QString& text) const
{
    if (_deps.message)
        _deps.message(text);
}

QCoro::Task<bool> BlockerWrites::add(Task task, QString reason, std::optional<WorkRef> waitsOn)
{
    const AliveGuard alive = _alive.guard();
    const QString taskId = task->id;
    const bool wasBlocked = task->isBlocked;
    std::optional<QString> waitedTaskId;
    if (waitsOn && waitsOn->kind == WorkRefKind::task)
        waitedTaskId = waitsOn->id;

    Blocker pending;
    pending.id = QLatin1String(kPendingBlockerPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    pending.taskId = taskId;
    if (!task->title.isEmpty())
        pending.taskTitle = task->title;
    pending.reason = reason;
    if (waitsOn) {
        WorkRef waited = *waitsOn;
        waited.rel = WorkRefRel::waitsOn;
        pending.refs.append(waited);
    }
    pending.waitsOnTask = waitedTaskId.has_value();
    pending.canEdit = true;
    pending.createdBy = _deps.userId;
    pending.createdAt = formatWireTime(_deps.clock->now());
    const QString pendingId = pending.id;
    // Marked blocked without a known list: the pending line cannot be placed, so read it afresh.
    const bool refetch = !task->blockers && wasBlocked;

    if (_tasks) {
        _tasks->edits().editBlockersLocal(
            taskId, [&pending](const QList<Blocker>& list) { return QList<Blocker>{pending} + list; }, true);
    }
    QList<WorkRef> refs;
    if (waitsOn && !waitedTaskId)
        refs.append(*waitsOn);

    std::exception_ptr failure;
    try {
        QCoro::Task<BlockerWrite> call = _deps.service->block(taskId, reason, refs, waitedTaskId);
        const BlockerWrite answer = co_await std::move(call);
        if (!alive)
            co_return false;
        if (_tasks) {
            if (answer.blocker) {
                const Blocker settled = *answer.blocker;
                _tasks->edits().editBlockersLocal(
                    taskId, [&](const QList<Blocker>& list) { return blockersReplacing(list, pendingId, settled); });
            } else {
                _tasks->edits().editBlockersLocal(
                    taskId, [&](const QList<Blocker>& list) { return blockersWithout(list, pendingId); });
            }
            if (refetch)
                spawn(_tasks->refreshBlockers(taskId), "reading a task's blockers after a new one");
        }
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return false;
    if (_tasks) {
        _tasks->edits().editBlockersLocal(
            taskId, [&](const QList<Blocker>& list) { return blockersWithout(list, pendingId); }, wasBlocked);
    }
    tell(QStringLiteral("Couldn't add the blocker: ") + failureText(failure));
    co_return false;
}

QCoro::Task<bool> BlockerWrites::clear(Blocker blocker)
{
    const AliveGuard alive = _alive.guard();
    const GoalBlockersListing listing = goalBlockersListing(_goals, blocker.id);
    const QString id = blocker.id;
    if (_tasks)
        _tasks->edits().editBlockersLocal(blocker.taskId,
                                          [&id](const QList<Blocker>& list) { return blockersWithout(list, id); });
    editGoalBlockers(_goals, listing, [&id](const QList<Blocker>& list) { return blockersWithout(list, id); });

    std::exception_ptr failure;
    try {
        QCoro::Task<BlockerWrite> call = _deps.service->unblock(blocker.taskId, blocker.id);
        co_await std::move(call);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return false;
    putBackGoalBlockers(_goals, listing);
    if (_tasks) {
        _tasks->edits().editBlockersLocal(
            blocker.taskId,
            [&blocker](const QList<Blocker>& list) {
                return blockerListHasId(list, blocker.id) ? list : QList<Blocker>{blocker} + list;
            },
            true);
    }
    tell(QStringLiteral("Couldn't unblock it: ") + failureText(failure));
    co_return false;
}

QCoro::Task<std::optional<QString>> BlockerWrites::makeTask(Blocker blocker)
{
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        QCoro::Task<BlockerTask> call = _deps.service->toTask(blocker.taskId, blocker.id);
        const BlockerTask answer = co_await std::move(call);
        if (!alive)
            co_return answer.createdTaskId;
        if (answer.write.blocker) {
            const Blocker settled = *answer.write.blocker;
            const QString id = blocker.id;
            if (_tasks)
                _tasks->edits().editBlockersLocal(
                    blocker.taskId, [&](const QList<Blocker>& list) { return blockersReplacing(list, id, settled); });
            const GoalBlockersListing listing = goalBlockersListing(_goals, id);
            // A replacement keeps the list's length, so the totals stay.
            editGoalBlockers(_goals, listing,
                             [&](const QList<Blocker>& list) { return blockersReplacing(list, id, settled); });
        }
        tell(QStringLiteral("Made it a task"));
        co_return answer.createdTaskId;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        tell(QStringLiteral("Couldn't make it a task: ") + failureText(failure));
    co_return std::nullopt;
}

const Provider<BlockerWritesNotifier> blockerWritesProvider{
    "blockerWritesProvider", [](StateContainer& container) {
        AccountSession* owner = sessionOrNoAccount(container);
        BlockerWritesDeps deps;
        deps.service = container.read(blockersServiceProvider).state();
        TaskNotifier* tasks = &container.read(taskProvider);
        deps.tasks = tasks;
        deps.goals = &container.read(goalsProvider);
        if (AccountSession* session = sessionOf(container); session && !session->userId().isEmpty())
            deps.userId = session->userId();
        deps.clock = &owner->process().clock;
        // The store's notices reach the window's message area wherever the write started.
        QPointer<TaskNotifier> notices(tasks);
        deps.message = [notices](const QString& text) {
            if (notices)
                notices->edits().showNotice(text);
        };
        return std::make_unique<BlockerWritesNotifier>(std::make_shared<BlockerWrites>(std::move(deps)));
    }};

BlockerWrites& blockerWritesOf(StateContainer& state)
{
    return *state.read(blockerWritesProvider).state();
}

} // namespace tolvik
