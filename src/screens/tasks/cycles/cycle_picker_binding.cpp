#include "screens/tasks/cycles/cycle_picker_binding.h"

#include "providers/cycles/cycles_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/cycles/cycle_picker.h"

namespace tolvik {

CyclePickerBinding::CyclePickerBinding(StateContainer& state, CyclePicker* picker, Hooks hooks)
    : QObject(picker), _state(&state), _picker(picker), _hooks(std::move(hooks))
{
    connect(picker, &CyclePicker::cyclePicked, this, [this](const QString& cycleId) {
        spawn(move(cycleId.isEmpty() ? std::nullopt : std::optional<QString>(cycleId)), "move tasks to a cycle");
    });
    listen(_state->read(cyclesProvider), this, [this](const auto&) { refreshPicker(); });
    listen(_state->read(cyclesShownProvider), this, [this](const auto&) { refreshPicker(); });
    refreshPicker();
}

void CyclePickerBinding::setTasks(QStringList taskIds, std::optional<QString> currentCycleId)
{
    if (currentCycleId && currentCycleId->isEmpty())
        currentCycleId.reset();
    _taskIds = std::move(taskIds);
    _current = std::move(currentCycleId);
    if (_picker) {
        _picker->setTaskIds(_taskIds);
        _picker->setCurrentCycleId(_current);
    }
}

void CyclePickerBinding::setMoveEnabled(bool enabled)
{
    if (_picker)
        _picker->setMoveEnabled(enabled);
}

void CyclePickerBinding::refreshPicker()
{
    if (!_picker)
        return;
    _picker->setCycles(_state->read(cyclesProvider).state().cycles.value_or(QList<Cycle>()));
    _picker->setCyclesShown(_state->read(cyclesShownProvider).state());
    _picker->setBusy(_moving);
}

QCoro::Task<void> CyclePickerBinding::move(std::optional<QString> chosen)
{
    if (_moving || _taskIds.isEmpty() || chosen == _current)
        co_return;
    QPointer<CyclePickerBinding> self(this);
    const QStringList taskIds = _taskIds;
    _moving = true;
    refreshPicker();
    const bool moved = co_await moveTasksToCycle(*_state, taskIds, _current, chosen);
    if (!self)
        co_return;
    self->_moving = false;
    self->refreshPicker();
    if (!moved) {
        const QString text = QString::fromLatin1(cycle_messages::moveFailed);
        if (self->_hooks.report) {
            self->_hooks.report(text);
        } else if (SnackBarHost* snacks = self->_picker ? SnackBarHost::forWidget(self->_picker) : nullptr) {
            snacks->show(SnackBarRequest{.text = text, .durationMs = cycle_messages::moveFailedMs});
        }
    } else if (self->_hooks.onMoved) {
        self->_hooks.onMoved(chosen);
    }
    if (!self)
        co_return;
    // Rows follow the server whichever way the move ended.
    if (self->_hooks.refresh) {
        self->_hooks.refresh(taskIds);
    } else {
        TaskNotifier& store = self->_state->read(taskProvider);
        for (const QString& id : taskIds)
            spawn(store.loadTaskDetail(id), "reread a task after a cycle move");
    }
}

} // namespace tolvik
