#include "providers/tasks/list/task_view_providers.h"

#include "core/features/app_feature.h"
#include "models/tasks/list/task_lens.h"
#include "providers/cycles/cycles_state.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

TaskStageGroupsRead::TaskStageGroupsRead(StateContainer& container, TaskStageGroupsReadKey key)
    : StateNotifier<int>(0)
{
    QPointer<StateContainer> state(&container);
    QMetaObject::invokeMethod(
        this,
        [state, teamId = std::move(key.second)] {
            if (state)
                spawn(state->read(stagesProvider).loadGroups(teamId), "task board pipelines");
        },
        Qt::QueuedConnection);
}

const FamilyProvider<TaskStageGroupsRead, TaskStageGroupsReadKey> taskStageGroupsReadProvider{
    "_stageGroupsReadProvider",
    [](StateContainer& c, const TaskStageGroupsReadKey& key) { return std::make_unique<TaskStageGroupsRead>(c, key); },
    FamilyOptions{.autoDispose = true}};

const SyncedPreference<QString>& taskBoardPipelinePreference()
{
    static const SyncedPreference<QString> preference(QStringLiteral("tasks.board-pipeline"), QString(),
                                                      &parseNonEmptyString);
    return preference;
}

const Computed<QList<TaskViewMode>> availableTaskViewsProvider{
    "availableTaskViewsProvider", [](Watch& w) {
        QList<TaskViewMode> views{TaskViewMode::list, TaskViewMode::tabs, TaskViewMode::kanban};
        if (w.watch(isGraphViewAvailableProvider))
            views.append(TaskViewMode::graph);
        return views;
    }};

std::optional<QString> chooseTaskBoardLocation(const QList<StageGroup>& groups, const QString& preferredKey)
{
    const StageGroup* chosen = nullptr;
    for (const StageGroup& group : groups) {
        if (!group.appliesToTasks())
            continue;
        if (!chosen)
            chosen = &group;
        if (!preferredKey.isEmpty() && group.key == preferredKey) {
            chosen = &group;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;
    return pipelineBoardLocation(chosen->key);
}

const Computed<std::optional<QString>> taskBoardLocationProvider{
    "taskBoardLocationProvider", [](Watch& w) -> std::optional<QString> {
        if (!w.watch(featurePolicyDecisionProvider(AppFeature::phase3Work)).available)
            return std::nullopt;
        const std::optional<QString> teamId = w.watch(activeWorkspaceTeamIdProvider);
        if (!teamId || teamId->isEmpty())
            return std::nullopt;
        // The pipelines load for the user who is signed in now; another user loads them anew.
        const std::optional<QString> userId = w.watch(signedInUserIdProvider);
        if (!userId || userId->isEmpty())
            return std::nullopt;
        w.watch(taskStageGroupsReadProvider(TaskStageGroupsReadKey(*userId, *teamId)));
        const QString preferred = taskBoardPipelinePreference().read(w.watch(syncedPreferencesProvider).values);
        const std::optional<QList<StageGroup>> groups = w.watch(stagesProvider).groupsOf(*teamId);
        if (!groups)
            return std::nullopt;
        return chooseTaskBoardLocation(*groups, preferred);
    }};

QMetaObject::Connection clearCycleFilterWhileCyclesHidden(StateContainer& state, QObject* context)
{
    QPointer<StateContainer> guard(&state);
    return listen(state.read(cyclesShownProvider), context,
                  [guard](bool shown) {
                      if (!shown && guard)
                          guard->read(taskProvider).view().clearCycleFilter();
                  },
                  true);
}

} // namespace tolvik
