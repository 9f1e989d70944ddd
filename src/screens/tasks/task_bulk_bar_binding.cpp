#include "screens/tasks/task_bulk_bar_binding.h"

#include "providers/cycles/cycles_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/tasks/list/task_bulk_action_bar.h"

#include <exception>

namespace tolvik {

namespace {

const QLoggingCategory& taskBulkBarLog()
{
    return logCategory("tasks.bulk");
}

} // namespace

TaskBulkBarBinding::TaskBulkBarBinding(StateContainer& window, TaskBulkActionBar* bar, TaskBulkBarHooks hooks)
    : QObject(bar), _window(&window), _bar(bar), _hooks(std::move(hooks))
{
    connect(bar, &TaskBulkActionBar::selectAllRequested, this, [this] { toggleAll(true); });
    connect(bar, &TaskBulkActionBar::deselectAllRequested, this, [this] { toggleAll(false); });
    connect(bar, &TaskBulkActionBar::statusRequested, this,
            [this](TaskStatus status) { spawn(applyStatus(status), "set the status of the selected tasks"); });
    connect(bar, &TaskBulkActionBar::deleteRequested, this,
            [this] { spawn(deleteSelected(), "delete the selected tasks"); });
    connect(bar, &TaskBulkActionBar::moveToCycleRequested, this,
            [this](const QString& cycleId) { spawn(moveToCycle(cycleId), "move the selected tasks to a cycle"); });
    connect(bar, &TaskBulkActionBar::exitRequested, this, [this] {
        if (!_busy)
            _window->read(taskSelectionProvider).reset();
    });
    listen(_window->read(taskSelectionProvider), this, [this](const auto&) { refresh(); });
    listen(_window->read(taskProvider), this, [this](const auto&) { refresh(); });
    listen(_window->read(cyclesProvider), this, [this](const auto&) { refresh(); });
    listen(_window->read(cyclesShownProvider), this, [this](const auto&) { refresh(); });
    if (!_hooks.canEdit) {
        // Rights follow the user, the workspaces' roles and the grants.
        listen(_window->read(taskRulesUserIdProvider), this, [this](const auto&) { refresh(); });
        listen(_window->read(taskRulesWorkspaceRolesProvider), this, [this](const auto&) { refresh(); });
        listen(_window->read(taskRulesSharesProvider), this, [this](const auto&) { refresh(); });
    }
    refresh();
}

void TaskBulkBarBinding::setShownTasks(QList<Task> tasks)
{
    _shown = std::move(tasks);
    refresh();
}

QList<Task> TaskBulkBarBinding::eligible() const
{
    return taskBulkEligible(_shown, _hooks.canEdit ? _hooks.canEdit : taskEditRulesNow(*_window));
}

QStringList TaskBulkBarBinding::actedOnIds() const
{
    return taskBulkActedOnIds(eligible(), _window->read(taskSelectionProvider).state().ids);
}

void TaskBulkBarBinding::refresh()
{
    if (!_bar)
        return;
    const QList<Task> candidates = eligible();
    const QSet<QString>& selected = _window->read(taskSelectionProvider).state().ids;
    const QStringList acted = taskBulkActedOnIds(candidates, selected);
    TaskBulkBarValues values;
    values.selectedCount = static_cast<int>(acted.size());
    values.allEligibleSelected = !candidates.isEmpty() && acted.size() == candidates.size();
    values.busy = _busy;
    values.applyingStatus = _applying;
    values.actedOnIds = acted;
    values.cycles = _window->read(cyclesProvider).state().cycles.value_or(QList<Cycle>());
    values.cyclesShown = _window->read(cyclesShownProvider).state();
    values.movingToCycle = _movingToCycle;
    _bar->setValues(values);
}

void TaskBulkBarBinding::toggleAll(bool select)
{
    if (_busy)
        return;
    TaskSelectionNotifier& selection = _window->read(taskSelectionProvider);
    if (!select) {
        selection.clear();
        return;
    }
    QStringList ids;
    for (const Task& task : eligible())
        ids.append(task->id);
    selection.selectAll(ids);
}

void TaskBulkBarBinding::report(const QString& text)
{
    if (_hooks.report) {
        _hooks.report(text);
        return;
    }
    if (!_bar)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(_bar)) {
        snacks->clear();
        snacks->show(SnackBarRequest{.text = text});
    }
}

QCoro::Task<void> TaskBulkBarBinding::applyStatus(TaskStatus status)
{
    const QStringList ids = actedOnIds();
    if (_busy || ids.isEmpty())
        co_return;
    QPointer<TaskBulkBarBinding> self(this);
    _busy = true;
    _applying = status;
    refresh();
    std::optional<QString> text;
    try {
        const TaskBulkOutcome outcome =
            co_await taskBulkSetStatus(_window->read(taskProvider), ids, status);
        text = taskBulkReport(QString::fromLatin1(task_bulk_messages::updated), outcome.successes, outcome.attempts);
    } catch (...) {
        logCaughtFailure(taskBulkBarLog(), "updating the selected tasks");
        text = QString::fromLatin1(task_bulk_messages::updateFailed);
    }
    if (!self)
        co_return;
    self->report(*text);
    self->_busy = false;
    self->_applying.reset();
    self->refresh();
}

QCoro::Task<void> TaskBulkBarBinding::deleteSelected()
{
    const int count = static_cast<int>(actedOnIds().size());
    if (_busy || count == 0)
        co_return;
    QPointer<TaskBulkBarBinding> self(this);
    const QString title = taskBulkDeleteTitle(count);
    const QString message = QString::fromLatin1(task_bulk_messages::deleteMessage);
    const QString confirmLabel = QStringLiteral("Delete");
    bool confirmed = false;
    if (_hooks.confirm) {
        confirmed = co_await _hooks.confirm(title, message, confirmLabel);
    } else {
        ConfirmAdaptiveOptions options;
        options.destructive = true;
        confirmed = co_await confirmAdaptive(_bar, title, message, confirmLabel, options);
    }
    if (!confirmed || !self || !self->_bar)
        co_return;
    // The selection may have changed while the question was open.
    const QStringList ids = self->actedOnIds();
    if (self->_busy || ids.isEmpty())
        co_return;
    self->_busy = true;
    self->refresh();
    StateContainer* window = self->_window;
    std::optional<QString> text;
    bool deleted = false;
    try {
        const TaskBulkOutcome outcome = co_await taskBulkDelete(window->read(taskProvider), ids);
        text = taskBulkReport(QString::fromLatin1(task_bulk_messages::deleted), outcome.successes, outcome.attempts);
        deleted = true;
    } catch (...) {
        logCaughtFailure(taskBulkBarLog(), "deleting the selected tasks");
        text = QString::fromLatin1(task_bulk_messages::deleteFailed);
    }
    if (!self)
        co_return;
    self->report(*text);
    if (deleted)
        self->_window->read(taskSelectionProvider).reset();
    self->_busy = false;
    self->refresh();
}

QCoro::Task<void> TaskBulkBarBinding::moveToCycle(QString cycleId)
{
    QList<Task> tasks;
    const QSet<QString>& selected = _window->read(taskSelectionProvider).state().ids;
    for (const Task& task : eligible()) {
        if (selected.contains(task->id))
            tasks.append(task);
    }
    if (_busy || tasks.isEmpty())
        co_return;
    QPointer<TaskBulkBarBinding> self(this);
    const std::optional<QString> chosen = cycleId.isEmpty() ? std::nullopt : std::optional<QString>(cycleId);
    _busy = true;
    _movingToCycle = true;
    refresh();
    bool moved = false;
    if (_hooks.moveToCycle)
        moved = co_await _hooks.moveToCycle(tasks, chosen);
    else
        moved = co_await taskBulkMoveToCycle(*_window, tasks, chosen);
    if (!self)
        co_return;
    if (!moved)
        self->report(QString::fromLatin1(cycle_messages::moveFailed));
    // Rows follow the server whichever way the move ended.
    if (self->_hooks.refreshMoved) {
        self->_hooks.refreshMoved(tasks);
    } else if (!self->_hooks.moveToCycle) {
        TaskNotifier& store = self->_window->read(taskProvider);
        for (const Task& task : tasks)
            spawn(store.loadTaskDetail(task->id), "reread a task after a cycle move");
    }
    // The move ends the selection either way.
    self->_window->read(taskSelectionProvider).reset();
    self->_busy = false;
    self->_movingToCycle = false;
    self->refresh();
}

} // namespace tolvik
