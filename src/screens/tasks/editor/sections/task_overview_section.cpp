#include "screens/tasks/editor/sections/task_overview_section.h"

#include "core/features/app_feature.h"
#include "models/release/release_card.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/release_card_notifier.h"
#include "providers/stages/stage_activity_state.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/properties/task_stage_bindings.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/tasks/editor/task_overview.h"
#include "widgets/tasks/properties/task_pipelines_summary.h"

#include <QVBoxLayout>

namespace tolvik {

TaskOverviewSection::TaskOverviewSection(StateContainer& state, QString taskId, bool canApprove, QWidget* parent)
    : QWidget(parent), _state(state), _taskId(std::move(taskId)), _canApprove(canApprove)
{
    setObjectName(QStringLiteral("task-overview-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _overview = new TaskOverview(this);
    column->addWidget(_overview);
    connect(_overview, &TaskOverview::approveRequested, this, [this] {
        const std::optional<SubjectStage>& stage = _overview->plan().stage;
        if (!_activity || _activity->isDisposed() || !stage)
            return;
        spawn(_activity->approveGroup(stage->group.teamId, GateDecisionSource::taskPage),
              "approving a task's release from its overview");
    });

    _card = &state.read(releaseCardProvider(_taskId));
    const QString id = _taskId;
    // Only this task, whether it is on the server, and the state of what it depends on.
    listen(select(state.read(taskProvider),
                  [id](const TaskState& s) {
                      const std::optional<Task> task = s.taskById(id);
                      QList<int> dependencies;
                      if (task)
                          for (const QString& dependency : (*task)->dependsOn)
                              if (const std::optional<Task> held = s.taskById(dependency))
                                  dependencies.append(int((*held)->status));
                      return std::make_tuple(task, s.isOnServer(id), dependencies);
                  }),
           this, [this](const auto&) { render(); });
    listen(select(state.read(stagesProvider), [id](const StagesState& s) { return s.taskStages.value(id); }), this,
           [this](const QList<SubjectStage>&) { render(); });
    listen(*_card, this, [this](const ReleaseCardState&) { render(); });
    listen(state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)), this, [this](const auto&) { render(); });
    render();
}

TaskOverviewSection::~TaskOverviewSection() = default;

void TaskOverviewSection::watchGate()
{
    if (_activity)
        return;
    _activity = &_state.read(stageActivityProvider(_taskId));
    listen(*_activity, this, [this](const StageActivityState&) { render(); });
}

void TaskOverviewSection::render()
{
    const TaskState& tasks = _state.read(taskProvider).state();
    const std::optional<Task> task = tasks.taskById(_taskId);
    if (!task) {
        _overview->hide();
        return;
    }
    _overview->show();
    const bool pipelinesOn = _state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)).state().available;
    const bool onServer = tasks.isOnServer(_taskId);
    if (pipelinesOn && onServer && !_stagesRequested) {
        _stagesRequested = true;
        QPointer<TaskOverviewSection> self(this);
        // After the current frame, and only while the overview is still shown.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->isVisible())
                    spawn(self->_state.read(stagesProvider).loadTaskStages(self->_taskId), "loading a task's stages");
            },
            Qt::QueuedConnection);
    }

    TaskOverviewFacts facts;
    facts.task = *task;
    facts.canApprove = _canApprove;
    facts.stages = _state.read(stagesProvider).state().taskStages.value(_taskId);
    if (_card && !_card->isDisposed()) {
        if (const std::optional<Json>& card = _card->state().card) {
            if (const std::optional<ReleaseCardData> data = ReleaseCardData::fromMetadata(Json{{"release_card", *card}})) {
                facts.hasCard = true;
                facts.cardNow = data->now;
                facts.cardNext = data->next;
            }
        }
    }
    if (facts.hasCard) {
        watchGate();
        if (_activity && !_activity->isDisposed())
            facts.releaseGate = _activity->state().gatesOf(QStringLiteral("release"));
    }
    for (const QString& id : (*task)->dependsOn) {
        const std::optional<Task> dependency = tasks.taskById(id);
        if (dependency && (*dependency)->status != TaskStatus::done && (*dependency)->status != TaskStatus::cancelled) {
            facts.dependsOnOpenTask = true;
            break;
        }
    }
    _facts = facts;
    _overview->setPlan(taskOverviewPlan(facts));

    const QString teamId = (*task)->teamId.value_or(QString());
    if (pipelinesOn && !teamId.isEmpty()) {
        if (!_summary) {
            _summary = new TaskPipelinesSummary(this);
            layout()->addWidget(_summary);
            _summaryTeam.clear();
        }
        if (_summaryTeam != teamId) {
            _summaryTeam = teamId;
            delete _summaryBinding;
            _summaryBinding = new TaskPipelinesSummaryBinding(_state, _summary);
            _summaryBinding->setParent(_taskId, teamId);
        }
    } else if (_summary) {
        _summary->hide();
        _summary->deleteLater();
        _summary = nullptr;
        _summaryBinding = nullptr; // went with the summary
        _summaryTeam.clear();
    }
}

} // namespace tolvik
