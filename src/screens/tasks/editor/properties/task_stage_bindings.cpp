#include "screens/tasks/editor/properties/task_stage_bindings.h"

#include "core/features/app_feature.h"
#include "models/stages/subject_stage.h"
#include "models/tasks/editor/task_stage_plan.h"
#include "models/tasks/list/task_lens.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/tasks/properties/task_pipelines_summary.h"
#include "widgets/tasks/properties/task_stage_chips.h"

namespace tolvik {

namespace {

// What the chips of one task draw, read from the stages holder.
TaskStageChipsInputs stageChipsInputsOf(const StagesState& state, const QString& taskId, const QString& teamId,
                                        bool editable)
{
    TaskStageChipsInputs inputs;
    inputs.plan = taskStagePlan(state.groupsOf(teamId).value_or(QList<StageGroup>()), state.taskStages.value(taskId));
    inputs.editable = editable;
    for (const PlacedStage& placed : inputs.plan.placed) {
        const QString key = stageFailureKey(taskId, placed.group.key);
        if (state.pending.contains(key))
            inputs.pendingGroups.insert(placed.group.key);
        const auto failure = state.failures.constFind(key);
        if (failure != state.failures.cend())
            inputs.failures.insert(placed.group.key, TaskStageChipFailure{failure->stage, failure->message});
    }
    return inputs;
}

} // namespace

TaskStageChipsBinding::TaskStageChipsBinding(StateContainer& state, TaskStageChips* chips)
    : QObject(chips), _state(state), _chips(chips)
{
    listen(select(state.read(stagesProvider),
                  [this](const StagesState& s) {
                      return stageChipsInputsOf(s, _taskId, _teamId.value_or(QString()), _editable);
                  }),
           this, [this](const TaskStageChipsInputs&) { render(); });
    listen(select(state.read(taskProvider), [this](const TaskState& s) { return s.isOnServer(_taskId); }), this,
           [this](bool) { render(); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)), this, [this](const auto&) { render(); });
    connect(chips, &TaskStageChips::stageRequested, this, [this](const StageGroup& group, const QString& stage) {
        spawn(_state.read(stagesProvider).setTaskStage(_taskId, group, stage), "moving a task's stage");
    });
}

void TaskStageChipsBinding::setTask(const QString& taskId, std::optional<QString> teamId, bool editable)
{
    _taskId = taskId;
    _teamId = std::move(teamId);
    _editable = editable;
    render();
}

void TaskStageChipsBinding::render()
{
    if (!_chips)
        return;
    const bool allowed = _state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)).state().available;
    const bool onServer = _state.read(taskProvider).state().isOnServer(_taskId);
    if (!allowed || !_teamId || _taskId.isEmpty() || !onServer) {
        _chips->setInputs({});
        _chips->hide();
        return;
    }
    _chips->setInputs(stageChipsInputsOf(_state.read(stagesProvider).state(), _taskId, *_teamId, _editable));
    scheduleLoad();
}

void TaskStageChipsBinding::scheduleLoad()
{
    const QString key = _taskId + QLatin1Char('-') + *_teamId;
    if (key == _loadedKey)
        return;
    _loadedKey = key;
    // After the first frame, and only while the chips are still there.
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            if (!_chips || key != _loadedKey || !_teamId)
                return;
            StagesNotifier& stages = _state.read(stagesProvider);
            spawn(stages.loadGroups(*_teamId), "loading a team's pipelines");
            spawn(stages.loadTaskStages(_taskId), "loading a task's stages");
        },
        Qt::QueuedConnection);
}

TaskPipelinesSummaryBinding::TaskPipelinesSummaryBinding(StateContainer& state, TaskPipelinesSummary* summary,
                                                         TaskNavigate navigate)
    : QObject(summary), _state(state), _summary(summary), _navigate(std::move(navigate))
{
    if (!_navigate)
        _navigate = routerNavigateFrom(summary);
    listen(select(state.read(stagesProvider),
                  [this](const StagesState& s) { return std::make_pair(s.taskGroupsFor(_teamId), s.taskStages); }),
           this, [this](const auto&) { render(); });
    listen(select(state.read(taskProvider),
                  [this](const TaskState& s) { return s.subtasksByParent.value(_parentId); }),
           this, [this](const auto&) { render(); });
    connect(summary, &TaskPipelinesSummary::pipelineOpened, this, [this](const QString& groupKey) {
        if (_navigate)
            _navigate(pipelineBoardLocation(groupKey, _parentId));
    });
}

void TaskPipelinesSummaryBinding::setParent(const QString& parentId, const QString& teamId)
{
    const bool fresh = parentId != _parentId || teamId != _teamId;
    _parentId = parentId;
    _teamId = teamId;
    render();
    if (!fresh)
        return;
    QPointer<TaskPipelinesSummary> summary = _summary;
    QMetaObject::invokeMethod(
        this,
        [this, summary, teamId] {
            if (!summary || teamId != _teamId || teamId.isEmpty())
                return;
            StagesNotifier& stages = _state.read(stagesProvider);
            if (!stages.state().groupsOf(teamId))
                spawn(stages.loadGroups(teamId), "loading a team's pipelines");
        },
        Qt::QueuedConnection);
}

void TaskPipelinesSummaryBinding::render()
{
    if (!_summary)
        return;
    const StagesState& stages = _state.read(stagesProvider).state();
    _summary->setRows(taskPipelineRows(_state.read(taskProvider).state().subtasksByParent.value(_parentId),
                                       stages.taskGroupsFor(_teamId), stages.taskStages));
}

} // namespace tolvik
