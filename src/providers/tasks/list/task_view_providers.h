#pragma once

#include "core/preferences/synced_preference.h"
#include "models/stages/stage_group.h"
#include "models/tasks/list/task_view_state.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QMetaObject>
#include <QString>

#include <optional>
#include <utility>

class QObject;

namespace tolvik {

class StateContainer;

// The synced "tasks.board-pipeline": the key of the task pipeline board last shown (the stage
// board page writes it); empty text when none.
const SyncedPreference<QString>& taskBoardPipelinePreference();

// The views the workspace offers, in order: list, tabs, kanban, and graph only while the graph
// view is available. The digit shortcuts index this list.
extern const Computed<QList<TaskViewMode>> availableTaskViewsProvider;

// The board that stands in for the kanban view: the group whose key is `preferredKey`, else the
// first of `groups` that applies to tasks; its "/tasks/boards/<key>" location, or none.
std::optional<QString> chooseTaskBoardLocation(const QList<StageGroup>& groups, const QString& preferredKey);

// The key of one load of a workspace's pipelines: the signed-in user and the workspace team.
using TaskStageGroupsReadKey = std::pair<QString, QString>;

// Made when the board location first watches a workspace for a user: loads its pipelines right
// after the current work (cache first, then the server), once for as long as it is watched.
class TaskStageGroupsRead final : public StateNotifier<int>
{
public:
    TaskStageGroupsRead(StateContainer& container, TaskStageGroupsReadKey key);
};

extern const FamilyProvider<TaskStageGroupsRead, TaskStageGroupsReadKey> taskStageGroupsReadProvider;

// The pipeline-board location of the active workspace: none unless the alpha work features are
// allowed, a user is signed in and a workspace is active. While watched it keeps the workspace's stage groups loading
// (cache first, then the server), once per workspace read.
extern const Computed<std::optional<QString>> taskBoardLocationProvider;

// Sets the cycle filter back to "all" whenever the workspace's cycles are hidden (now, and at
// every later change while `context` lives).
QMetaObject::Connection clearCycleFilterWhileCyclesHidden(StateContainer& state, QObject* context);

} // namespace tolvik
