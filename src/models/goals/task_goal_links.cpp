#include "models/goals/task_goal_links.h"

#include "models/tasks/records/task.h"

#include <QHash>

namespace tolvik {

QList<TaskGoalLink> taskGoals(const Task& task, const TaskLookup& lookup)
{
    QHash<QString, const TaskParentLink*> links;
    for (const TaskParentLink& link : task->parentLinks)
        links.insert(link.parentId, &link);
    QList<TaskGoalLink> goals;
    for (const QString& id : task->parentLinkIds) {
        const TaskParentLink* link = links.value(id);
        std::optional<TaskPlanningRole> role = link ? link->parentPlanningRole : std::nullopt;
        std::optional<QString> title = link ? link->parentTitle : std::nullopt;
        if (!role || !title) {
            if (const Task* parent = lookup ? lookup(id) : nullptr) {
                if (!role)
                    role = (*parent)->planningRole;
                if (!title)
                    title = (*parent)->title;
            }
        }
        if (role == TaskPlanningRole::goal)
            goals.append({id, title});
    }
    return goals;
}

QString taskGoalName(const std::optional<QString>& title)
{
    const QString trimmed = title ? title->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("Untitled goal") : trimmed;
}

QString taskGoalChipLabel(const QList<TaskGoalLink>& goals)
{
    if (goals.isEmpty())
        return QStringLiteral("Add to a goal");
    if (goals.size() == 1)
        return taskGoalName(goals.first().title);
    return QStringLiteral("%1 goals").arg(goals.size());
}

QString taskGoalNamesText(const QList<TaskGoalLink>& goals)
{
    QStringList names;
    for (const TaskGoalLink& goal : goals)
        names.append(taskGoalName(goal.title));
    return names.join(QLatin1Char('\n'));
}

} // namespace tolvik
