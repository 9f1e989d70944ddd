#include "models/stage_board/goal_task_rules.h"

#include "models/stage_board/board_columns.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tolvik {

QList<GoalChild> goalTaskChildren(const QList<GoalChild>& children)
{
    QList<GoalChild> out;
    out.reserve(children.size());
    for (const GoalChild& child : children) {
        if (!child.task->planningRole)
            out.append(child);
    }
    return out;
}

QList<StageGroup> goalTaskGroups(const QList<StageGroup>& groups)
{
    QList<StageGroup> out;
    for (const StageGroup& group : groups) {
        if (group.appliesToTasks())
            out.append(group);
    }
    return out;
}

QList<GoalChildPill> goalChildPills(const GoalChild& child, const QHash<QString, StageGroup>& groupsByKey)
{
    QList<GoalChildPill> out;
    out.reserve(child.stages.size());
    for (const ChildStage& place : child.stages) {
        GoalChildPill pill;
        pill.label = place.stage;
        pill.tooltip = place.groupKey;
        pill.terminal = place.isTerminal;
        const auto group = groupsByKey.constFind(place.groupKey);
        if (group != groupsByKey.cend()) {
            pill.tooltip = group->name;
            const auto stage = std::find_if(group->stages.cbegin(), group->stages.cend(),
                                            [&place](const StageDefinition& s) { return s.key == place.stage; });
            if (stage != group->stages.cend())
                pill.label = stage->name;
        }
        out.append(pill);
    }
    return out;
}

std::optional<QString> goalChildProgressText(const GoalProgress& progress)
{
    const qint64 counted = progress.total - progress.dropped;
    if (counted <= 0)
        return std::nullopt;
    return QString::number(progress.done) + QLatin1Char('/') + QString::number(counted);
}

double goalChildProgressShare(const GoalProgress& progress)
{
    if (!progress.percent)
        return 0;
    return std::clamp(double(*progress.percent) / 100.0, 0.0, 1.0);
}

qsizetype goalChildrenOutside(const QList<GoalChild>& children, const StageGroup& group)
{
    const TaskColumns columns = goalChildColumns(children, group);
    QSet<QString> placed;
    for (const auto& column : columns) {
        for (const Task& task : column.cards)
            placed.insert(task->id);
    }
    qsizetype outside = 0;
    for (const GoalChild& child : children) {
        if (!placed.contains(child.task->id))
            ++outside;
    }
    return outside;
}

QString goalMoveFailure(const QString& taskTitle, const StageGroup& group, const QString& stage)
{
    return QStringLiteral("Couldn't move \"") + taskTitle + QStringLiteral("\" to ") + group.stageName(stage)
           + QStringLiteral(". It is back where it was.");
}

} // namespace tolvik
