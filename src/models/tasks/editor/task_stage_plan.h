#pragma once

#include "models/stages/stage_group.h"
#include "models/tasks/records/task.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct SubjectStage;

// A pipeline the task stands in, with its stage there.
struct PlacedStage
{
    StageGroup group;
    QString stage;
    bool operator==(const PlacedStage&) const = default;
};

// What a task's stage chips show: the task pipelines it stands in (a chip each) and those it
// does not (offered by "Add stage"), both in the pipelines' order.
struct TaskStagePlan
{
    QList<PlacedStage> placed;
    QList<StageGroup> unplaced;
    bool operator==(const TaskStagePlan&) const = default;
};

// Only pipelines that serve tasks count; a later place in the same pipeline wins.
TaskStagePlan taskStagePlan(const QList<StageGroup>& groups, const QList<SubjectStage>& stages);
// The "Add stage" option's second line: the first four stage names joined by " → ".
QString stageAddOptionDetail(const StageGroup& group);
// The retry's spoken label: "Moving to <stage name> failed: <message>. Retry".
QString stageRetryLabel(const StageGroup& group, const QString& stage, const QString& message);

// One pipeline of a parent's subtasks: the count per stage in the pipeline's order, and the
// subtask when it is the only one there.
struct TaskPipelineRow
{
    StageGroup group;
    QList<int> counts;
    std::optional<Task> singleTask;

    int total() const;
};

// One row per group in which any subtask stands, in the groups' order. A subtask's stage comes
// from `stagesByTask`, else from its own stage references; a stage that is not among the
// group's counts nowhere.
QList<TaskPipelineRow> taskPipelineRows(const QList<Task>& tasks, const QList<StageGroup>& groups,
                                        const QHash<QString, QList<SubjectStage>>& stagesByTask);
// A stage badge: the stage's name, then " <count>" when several subtasks share the pipeline and
// the count is above 0.
QString taskPipelineBadgeLabel(const TaskPipelineRow& row, int stageIndex);

} // namespace tolvik
