#include "providers/tasks/list/task_selection_provider.h"

#include "models/tasks/list/task_permissions.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <vector>

namespace tolvik {

TaskSelectionState TaskSelectionState::copyWith(std::optional<bool> nextActive,
                                                std::optional<QSet<QString>> nextIds) const
{
    TaskSelectionState next = *this;
    if (nextActive)
        next.active = *nextActive;
    if (nextIds)
        next.ids = std::move(*nextIds);
    return next;
}

void TaskSelectionNotifier::toggle(const QString& taskId)
{
    QSet<QString> ids = state().ids;
    if (!ids.remove(taskId))
        ids.insert(taskId);
    setState(state().copyWith(true, std::move(ids)));
}

void TaskSelectionNotifier::setActive(bool active)
{
    if (!active) {
        reset();
        return;
    }
    setState(state().copyWith(true));
}

void TaskSelectionNotifier::selectAll(const QStringList& taskIds)
{
    setState(TaskSelectionState{true, QSet<QString>(taskIds.begin(), taskIds.end())});
}

void TaskSelectionNotifier::clear()
{
    setState(state().copyWith(std::nullopt, QSet<QString>{}));
}

void TaskSelectionNotifier::reset()
{
    setState(TaskSelectionState{});
}

// Not released while unwatched: the selection outlives the view that showed it.
const Provider<TaskSelectionNotifier> taskSelectionProvider{
    "taskSelectionProvider", [](StateContainer&) { return std::make_unique<TaskSelectionNotifier>(); }};

QList<Task> taskBulkEligible(const QList<Task>& shown, const std::function<bool(const Task&)>& canEdit)
{
    QList<Task> eligible;
    for (const Task& task : shown) {
        if (!task->source && canEdit && canEdit(task))
            eligible.append(task);
    }
    return eligible;
}

std::function<bool(const Task&)> taskEditRulesNow(StateContainer& window)
{
    const std::optional<QString> userId = window.read(taskRulesUserIdProvider).state();
    const WorkspaceRoles roles = window.read(taskRulesWorkspaceRolesProvider).state();
    const QList<Share> shares = window.read(taskRulesSharesProvider).state();
    const Instant now = window.read(taskRulesClockProvider).state()->now();
    return [userId, roles, shares, now](const Task& task) {
        return canEditTask(task, userId, explicitTaskWritePermission(shares, task->id, now), roles);
    };
}

QStringList taskBulkActedOnIds(const QList<Task>& eligible, const QSet<QString>& selected)
{
    QStringList ids;
    QSet<QString> seen;
    for (const Task& task : eligible) {
        if (selected.contains(task->id) && !seen.contains(task->id)) {
            seen.insert(task->id);
            ids.append(task->id);
        }
    }
    return ids;
}

QString taskBulkReport(const QString& verb, int successes, int attempts)
{
    QString text = verb + QLatin1Char(' ') + QString::number(successes) +
                   (successes == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks"));
    if (successes < attempts)
        text += QStringLiteral(", ") + QString::number(attempts - successes) + QStringLiteral(" failed");
    return text;
}

QString taskBulkDeleteTitle(int count)
{
    return QStringLiteral("Delete ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" task?") : QStringLiteral(" tasks?"));
}

namespace {

// Waits for every started write; a raised one is kept and forwarded once all have settled, so
// no write is left running behind the report.
QCoro::Task<TaskBulkOutcome> taskBulkAwaitAll(std::vector<QCoro::Task<bool>> writes)
{
    TaskBulkOutcome outcome;
    outcome.attempts = static_cast<int>(writes.size());
    std::exception_ptr failure;
    for (QCoro::Task<bool>& write : writes) {
        try {
            if (co_await std::move(write))
                ++outcome.successes;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return outcome;
}

} // namespace

QCoro::Task<TaskBulkOutcome> taskBulkSetStatus(TaskNotifier& store, QStringList taskIds, TaskStatus status)
{
    std::vector<QCoro::Task<bool>> writes;
    writes.reserve(static_cast<size_t>(taskIds.size()));
    for (const QString& id : taskIds)
        writes.push_back(store.edits().updateTaskStatus(id, status, true));
    co_return co_await taskBulkAwaitAll(std::move(writes));
}

QCoro::Task<TaskBulkOutcome> taskBulkDelete(TaskNotifier& store, QStringList taskIds)
{
    std::vector<QCoro::Task<bool>> writes;
    writes.reserve(static_cast<size_t>(taskIds.size()));
    for (const QString& id : taskIds)
        writes.push_back(store.trash().deleteTask(id, true));
    co_return co_await taskBulkAwaitAll(std::move(writes));
}

QCoro::Task<bool> taskBulkMoveToCycle(StateContainer& window, QList<Task> tasks, std::optional<QString> chosen)
{
    // Groups by the cycle the tasks are in now, in the order each cycle is first met.
    QList<std::optional<QString>> order;
    QHash<QString, QStringList> byCycle;
    QStringList outside;
    for (const Task& task : tasks) {
        const std::optional<QString> current =
            task->cycleId && !task->cycleId->isEmpty() ? task->cycleId : std::optional<QString>();
        if (current == chosen)
            continue;
        QStringList& group = current ? byCycle[*current] : outside;
        if (group.isEmpty())
            order.append(current);
        group.append(task->id);
    }
    QPointer<StateContainer> guard(&window);
    for (const std::optional<QString>& current : order) {
        if (!guard)
            co_return false;
        const QStringList ids = current ? byCycle.value(*current) : outside;
        if (!co_await moveTasksToCycle(*guard, ids, current, chosen))
            co_return false;
    }
    co_return true;
}

} // namespace tolvik
