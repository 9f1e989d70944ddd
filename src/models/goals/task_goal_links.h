#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class Task;

// One goal a task contributes to, through its parent link.
struct TaskGoalLink
{
    QString goalId;
    std::optional<QString> title;

    bool operator==(const TaskGoalLink&) const = default;
};

// A loaded task by id, or none.
using TaskLookup = std::function<const Task*(const QString& id)>;

// The task's parents that are goals, in parentLinkIds order. A link without a stored role or
// title takes what it lacks from the loaded parent; a parent neither described nor loaded is no goal.
QList<TaskGoalLink> taskGoals(const Task& task, const TaskLookup& lookup);

// The trimmed title, or "Untitled goal".
QString taskGoalName(const std::optional<QString>& title);
// The chip's text: "Add to a goal", the one goal's name, or "<n> goals".
QString taskGoalChipLabel(const QList<TaskGoalLink>& goals);
// The names one per line (the chip's tooltip).
QString taskGoalNamesText(const QList<TaskGoalLink>& goals);

} // namespace tolvik
