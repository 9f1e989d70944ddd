#include "models/tasks/task_stage_plan.h"

#include "models/stages/subject_stage.h"

#include <numeric>

namespace tolvik {

TaskStagePlan taskStagePlan(const QList<StageGroup>& groups, const QList<SubjectStage>& stages)
{
    QHash<QString, QString> stageByGroup;
    for (const SubjectStage& place : stages)
        stageByGroup.insert(place.group.key, place.stage);
    TaskStagePlan plan;
    for (const StageGroup& group : groups) {
        if (!group.appliesToTasks())
            continue;
        const auto it = stageByGroup.constFind(group.key);
        if (it != stageByGroup.cend())
            plan.placed.append({group, *it});
        else
            plan.unplaced.append(group);
    }
    return plan;
}

QString stageAddOptionDetail(const StageGroup& group)
{
    QStringList names;
    for (const StageDefinition& stage : group.stages) {
        if (names.size() == 4)
            break;
        names.append(stage.name);
    }
    return names.join(QStringLiteral(" \u2192 "));
}

QString stageRetryLabel(const StageGroup& group, const QString& stage, const QString& message)
{
    return QStringLiteral("Moving to %1 failed: %2. Retry").arg(group.stageName(stage), message);
}

int TaskPipelineRow::total() const
{
    return std::accumulate(counts.cbegin(), counts.cend(), 0);
}

namespace {

std::optional<QString> pipelineStageOf(const Task& task, const QString& groupKey,
                                       const QHash<QString, QList<SubjectStage>>& stagesByTask)
{
    const auto known = stagesByTask.constFind(task->id);
    if (known != stagesByTask.cend()) {
        for (const SubjectStage& place : *known) {
            if (place.group.key == groupKey)
                return place.stage;
        }
    }
    if (task->stages) {
        for (const TaskStageRef& ref : *task->stages) {
            if (ref.group == groupKey)
                return ref.stage;
        }
    }
    return std::nullopt;
}

} // namespace

QList<TaskPipelineRow> taskPipelineRows(const QList<Task>& tasks, const QList<StageGroup>& groups,
                                        const QHash<QString, QList<SubjectStage>>& stagesByTask)
{
    QList<TaskPipelineRow> rows;
    for (const StageGroup& group : groups) {
        QHash<QString, int> indexOfStage;
        for (int i = 0; i < group.stages.size(); ++i)
            indexOfStage.insert(group.stages[i].key, i);
        TaskPipelineRow row{group, QList<int>(group.stages.size(), 0), std::nullopt};
        int members = 0;
        const Task* only = nullptr;
        for (const Task& task : tasks) {
            const std::optional<QString> stage = pipelineStageOf(task, group.key, stagesByTask);
            if (!stage)
                continue;
            ++members;
            only = &task;
            const auto index = indexOfStage.constFind(*stage);
            if (index != indexOfStage.cend())
                ++row.counts[*index];
        }
        if (members == 0)
            continue;
        if (members == 1)
            row.singleTask = *only;
        rows.append(std::move(row));
    }
    return rows;
}

QString taskPipelineBadgeLabel(const TaskPipelineRow& row, int stageIndex)
{
    const QString& name = row.group.stages[stageIndex].name;
    const int count = row.counts.value(stageIndex);
    if (!row.singleTask && count > 0)
        return QStringLiteral("%1 %2").arg(name).arg(count);
    return name;
}

} // namespace tolvik
