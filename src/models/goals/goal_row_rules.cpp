#include "models/goals/goal_row_rules.h"

#include "core/goals/short_day.h"
#include "models/goals/goal_format.h"
#include "models/goals/goal_status_look.h"
#include "utils/time/iso_time.h"

#include <QStringList>

namespace tolvik {

namespace {

QStringList namedParents(const Goal& goal, const std::optional<QString>& parentId)
{
    QStringList names;
    for (const GoalParentRef& parent : goal.parents) {
        if (parentId && parent.id == *parentId)
            continue;
        if (parent.role != GoalRole::goal && parent.role != GoalRole::strategy)
            continue;
        names.append(parent.title.isEmpty() ? QStringLiteral("Untitled goal") : parent.title);
    }
    return names;
}

void addMetaPart(QList<GoalMetaPart>& parts, const std::optional<QString>& text, bool status = false)
{
    if (text && !text->isEmpty())
        parts.append(GoalMetaPart{status, *text});
}

} // namespace

QString goalRowTitle(const Goal& goal)
{
    if (!goal.task->title.isEmpty())
        return goal.task->title;
    return goal.draft ? QStringLiteral("Untitled goal") : QStringLiteral("Untitled");
}

std::optional<QString> goalDue(const Goal& goal)
{
    if (!goal.task->dueDate)
        return std::nullopt;
    return shortDay(formatWireTime(*goal.task->dueDate));
}

QList<GoalMetaPart> goalMetaParts(const Goal& goal, const std::optional<QString>& parentId)
{
    const std::optional<QString> owner = ownerName(goal.task);
    const QStringList parents = namedParents(goal, parentId);
    const QString status = goalStatusLook(goal).label;
    QList<GoalMetaPart> parts;
    switch (goal.planningRole.value_or(GoalRole::goal)) {
    case GoalRole::strategy: {
        addMetaPart(parts, status, true);
        addMetaPart(parts, owner);
        std::optional<QString> about = goal.planning.hypothesis;
        if (goal.planning.latestResult)
            about = goal.planning.latestResult->result;
        addMetaPart(parts, about);
        if (!parents.isEmpty())
            addMetaPart(parts, QStringLiteral("Serves ") + parents.join(QStringLiteral(", ")));
        break;
    }
    case GoalRole::milestone:
        if (goal.planning.type)
            addMetaPart(parts, *goal.planning.type == MilestoneType::outcome ? QStringLiteral("Outcome")
                                                                              : QStringLiteral("Delivery"));
        addMetaPart(parts, status, true);
        addMetaPart(parts, owner);
        break;
    case GoalRole::project: {
        addMetaPart(parts, status, true);
        addMetaPart(parts, owner);
        QStringList groups;
        for (const GoalGroupRef& group : goal.groups)
            groups.append(group.name);
        addMetaPart(parts, groups.join(QStringLiteral(" + ")));
        if (parents.size() >= 2)
            addMetaPart(parts, QStringLiteral("Feeds %1 goals").arg(parents.size()));
        break;
    }
    case GoalRole::goal:
        addMetaPart(parts, status, true);
        addMetaPart(parts, owner);
        if (const std::optional<QString> due = goalDue(goal))
            addMetaPart(parts, QStringLiteral("Due ") + *due);
        if (!parents.isEmpty())
            addMetaPart(parts, QStringLiteral("Feeds ") + parents.join(QStringLiteral(", ")));
        break;
    }
    return parts;
}

GoalMeasure goalMeasure(const Goal& goal)
{
    GoalMeasure measure;
    const bool isGoal = goal.planningRole == GoalRole::goal;
    if (isGoal && goal.planning.metric) {
        const GoalMetric& metric = *goal.planning.metric;
        measure.hasMetric = true;
        std::tie(measure.current, measure.target) = metricParts(metric);
        if (const std::optional<QString> checked = checkedLabel(metric)) {
            measure.checked = *checked;
        } else {
            measure.checked = QStringLiteral("Needs evidence");
            measure.needsEvidence = true;
        }
        return measure;
    }
    if (isGoal) {
        const qint64 counted = goal.progress.total - goal.progress.dropped;
        if (counted > 0)
            measure.line = QStringLiteral("%1 of %2 done").arg(goal.progress.done).arg(counted);
        return measure;
    }
    measure.line = goalDue(goal).value_or(QString());
    return measure;
}

} // namespace tolvik
