#include "models/tasks/editor/task_stage_plan.h"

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

QList<TaskPipelineRow> taskPipelineRows(const QList<Task>& tasks, const QList<StageGroup>& groups,
                                        const QHash<QString, QList<SubjectStage>>& stagesByTask)
{
    // One pass over the subtasks: each finds its stage per pipeline, then counts in its row.
    const qsizetype groupCount = groups.size();
    QHash<QString, qsizetype> groupIndex;
    QList<QHash<QString, int>> stageIndex(groupCount);
    QList<TaskPipelineRow> rows;
    rows.reserve(groupCount);
    for (qsizetype g = 0; g < groupCount; ++g) {
        const StageGroup& group = groups[g];
        groupIndex.insert(group.key, g);
        for (int i = 0; i < group.stages.size(); ++i)
            stageIndex[g].insert(group.stages[i].key, i);
        rows.append(TaskPipelineRow{group, QList<int>(group.stages.size(), 0), std::nullopt});
    }
    QList<int> members(groupCount, 0);
    QList<const Task*> only(groupCount, nullptr);
    QList<const QString*> found(groupCount, nullptr);
    for (const Task& task : tasks) {
        found.fill(nullptr);
        const auto known = stagesByTask.constFind(task->id);
        if (known != stagesByTask.cend()) {
            for (const SubjectStage& place : *known) {
                const qsizetype g = groupIndex.value(place.group.key, -1);
                if (g >= 0 && !found[g])
                    found[g] = &place.stage;
            }
        }
        if (task->stages) {
            for (const TaskStageRef& ref : *task->stages) {
                const qsizetype g = groupIndex.value(ref.group, -1);
                if (g >= 0 && !found[g])
                    found[g] = &ref.stage;
            }
        }
        for (qsizetype g = 0; g < groupCount; ++g) {
            if (!found[g])
                continue;
            ++members[g];
            only[g] = &task;
            const auto index = stageIndex[g].constFind(*found[g]);
            if (index != stageIndex[g].cend())
                ++rows[g].counts[*index];
        }
    }
    QList<TaskPipelineRow> shown;
    for (qsizetype g = 0; g < groupCount; ++g) {
        if (members[g] == 0)
            continue;
        if (members[g] == 1)
            rows[g].singleTask = *only[g];
        shown.append(std::move(rows[g]));
    }
    return shown;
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
