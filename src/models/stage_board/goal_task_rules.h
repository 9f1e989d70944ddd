#pragma once

#include "models/goals/goal_child.h"
#include "models/stages/stage_group.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The children a goal's tasks section lists: plain tasks, no planning items.
QList<GoalChild> goalTaskChildren(const QList<GoalChild>& children);
// The pipelines that apply to tasks, in order.
QList<StageGroup> goalTaskGroups(const QList<StageGroup>& groups);

// One stage pill of a child row: the stage's name in its group (else its key), the group's name
// (else its key) and the child's own terminal flag.
struct GoalChildPill
{
    QString label;
    QString tooltip;
    bool terminal = false;
    bool operator==(const GoalChildPill&) const = default;
};
QList<GoalChildPill> goalChildPills(const GoalChild& child, const QHash<QString, StageGroup>& groupsByKey);

// "done/counted" of a child's work, none when nothing counts once the dropped are left out.
std::optional<QString> goalChildProgressText(const GoalProgress& progress);
// The share of the bar, 0 to 1 (0 without a percent).
double goalChildProgressShare(const GoalProgress& progress);

// The children that have no place among the group's stages.
qsizetype goalChildrenOutside(const QList<GoalChild>& children, const StageGroup& group);

// What a refused stage move tells the user.
QString goalMoveFailure(const QString& taskTitle, const StageGroup& group, const QString& stage);

} // namespace tolvik
