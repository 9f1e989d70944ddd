#include "models/stage_board/board_columns.h"

#include "models/goals/goal_child.h"

#include <QSet>

namespace tolvik {

TaskColumns emptyColumns(const StageGroup& group)
{
    TaskColumns columns;
    QSet<QString> seen;
    columns.reserve(group.stages.size());
    for (const StageDefinition& stage : group.stages) {
        if (seen.contains(stage.key))
            continue;
        seen.insert(stage.key);
        columns.append(StageColumn<Task>{stage.key, {}});
    }
    return columns;
}

TaskColumns withCardStatus(const TaskColumns& columns, const QString& taskId, TaskStatus status)
{
    TaskColumns next = columns;
    for (StageColumn<Task>& column : next) {
        for (qsizetype i = 0; i < column.cards.size(); ++i) {
            if (column.cards.at(i)->id == taskId)
                column.cards[i].edit().status = status;
        }
    }
    return next;
}

QList<Task> inBoardOrder(const QStringList& ids, const QHash<QString, Task>& tasksById)
{
    QList<Task> tasks;
    tasks.reserve(ids.size());
    for (const QString& id : ids) {
        if (const auto found = tasksById.constFind(id); found != tasksById.cend())
            tasks.append(*found);
    }
    return tasks;
}

TaskColumns goalChildColumns(const QList<GoalChild>& children, const StageGroup& group)
{
    TaskColumns columns = emptyColumns(group);
    for (const GoalChild& child : children) {
        for (const ChildStage& place : child.stages) {
            if (place.groupKey != group.key)
                continue;
            for (StageColumn<Task>& column : columns) {
                if (column.stage == place.stage) {
                    column.cards.append(child.task);
                    break;
                }
            }
            break; // later places in the same group are ignored
        }
    }
    return columns;
}

const StageGroup& busiestGroup(const QList<GoalChild>& children, const QList<StageGroup>& groups)
{
    Q_ASSERT(!groups.isEmpty());
    QHash<QString, int> counts;
    for (const GoalChild& child : children) {
        for (const ChildStage& place : child.stages)
            ++counts[place.groupKey];
    }
    const StageGroup* best = &groups.first();
    int bestCount = counts.value(best->key);
    for (const StageGroup& group : groups) {
        const int count = counts.value(group.key);
        if (count > bestCount) {
            best = &group;
            bestCount = count;
        }
    }
    return *best;
}

} // namespace tolvik
