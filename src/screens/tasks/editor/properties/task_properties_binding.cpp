#include "screens/tasks/editor/properties/task_properties_binding.h"

#include "core/features/app_feature.h"
#include "core/layout/breakpoints.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "models/teams/team.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/teams/sub_teams_notifier.h"
#include "screens/tasks/cycles/cycle_picker_binding.h"
#include "screens/tasks/editor/properties/task_goal_chip_binding.h"
#include "screens/tasks/editor/properties/task_stage_bindings.h"
#include "screens/tasks/task_control_bindings.h"
#include "widgets/cycles/cycle_picker.h"
#include "widgets/tasks/properties/task_goal_chip.h"
#include "widgets/tasks/properties/task_properties_row.h"
#include "widgets/tasks/properties/task_stage_chips.h"

namespace tolvik {

TaskPropertiesBinding::TaskPropertiesBinding(StateContainer& state, TaskPropertiesRow* row, Config config)
    : QObject(row), _state(state), _row(row), _config(std::move(config))
{
    if (!_config.calls.setChildLinked)
        _config.calls = TaskPropertyCalls::forWindow(state);

    _cycle = new CyclePicker;
    CyclePickerBinding::Hooks cycleHooks;
    if (_config.onCycleChanged)
        cycleHooks.refresh = [changed = _config.onCycleChanged](const QStringList&) { changed(); };
    _cycleBinding = new CyclePickerBinding(state, _cycle, std::move(cycleHooks));
    row->setCycleControl(_cycle);

    _stages = new TaskStageChips;
    row->setStageControl(_stages);
    _stagesBinding = new TaskStageChipsBinding(state, _stages);

    _goal = new TaskGoalChip;
    row->setGoalControl(_goal);
    _goalBinding = new TaskGoalChipBinding(state, _goal, TaskGoalChipBinding::Config{_config.calls, _config.navigate});

    connect(row, &TaskPropertiesRow::updateRequested, this, [this](const TaskPatchMap& changes) {
        if (_config.onUpdate)
            _config.onUpdate(changes);
    });
    connect(row, &TaskPropertiesRow::discussRequested, this, [this] {
        if (_config.onDiscuss && !_discussing)
            _config.onDiscuss();
    });
    bindTaskStatusMenu(*row->statusControl(), state);

    // The row is rebuilt when the groups or the feature policy change.
    listen(state.read(subTeamsProvider), this, [this](const auto&) { render(); });
    listen(state.read(isGamificationAvailableProvider), this, [this](const auto&) { render(); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::taskTeamPicker)), this, [this](const auto&) { render(); });
}

void TaskPropertiesBinding::setTask(const Task& task, bool editable, bool discussing)
{
    _task = task;
    _editable = editable;
    _discussing = discussing;
    render();
}

void TaskPropertiesBinding::render()
{
    if (!_row || !_task)
        return;
    const Task& task = *_task;
    TaskPropertiesRowInputs inputs;
    inputs.task = task;
    inputs.lens = task->isTemplate ? TaskLens::templates : TaskLens::tasks;
    inputs.gamification = _state.read(isGamificationAvailableProvider).state();
    inputs.editable = _editable;
    inputs.discussing = _discussing;
    inputs.teamPicker = _state.read(featurePolicyDecisionProvider(AppFeature::taskTeamPicker)).state().available;
    const SubTeamsState& teams = _state.read(subTeamsProvider).state();
    // While the groups load or fail only "No team" is offered.
    if (!teams.isLoading && !teams.error) {
        for (const Team& team : teams.teams)
            inputs.teams.append({team.id, team.name});
    }
    const TaskMirrorAccess access = taskMirrorAccess(_state, task, false);
    inputs.mirrorStatus = access.canChange(MirroredTaskField::status);
    inputs.mirrorPriority = access.canChange(MirroredTaskField::priority);
    inputs.mirrorDueDate = access.canChange(MirroredTaskField::dueDate);
    inputs.desktop = _row->window() == _row.data() || isDesktopWidth(_row->window()->width());
    _row->setInputs(std::move(inputs));

    _stagesBinding->setTask(task->id, task->teamId, _editable);
    _goalBinding->setTask(task, _editable);
    renderCycle();
}

void TaskPropertiesBinding::renderCycle()
{
    if (!_task)
        return;
    _cycleBinding->setTasks({(*_task)->id}, (*_task)->cycleId);
    _cycleBinding->setMoveEnabled(_editable);
}

} // namespace tolvik
