#pragma once

#include "models/goals/goal.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The task's title, else "Untitled goal" for a draft and "Untitled" for any other.
QString goalRowTitle(const Goal& goal);

// One part of a goal row's meta line; `status` marks the part that states the status.
struct GoalMetaPart
{
    bool status = false;
    QString text;
    bool operator==(const GoalMetaPart&) const = default;
};

// The meta line's parts by planning role, empty parts dropped; `parentId` (the row's parent in the
// list) is not named among "Serves"/"Feeds".
QList<GoalMetaPart> goalMetaParts(const Goal& goal, const std::optional<QString>& parentId = std::nullopt);

// The short due day ("Mar 4"), or none without a due date.
std::optional<QString> goalDue(const Goal& goal);

// The measure column of a goal row.
struct GoalMeasure
{
    // A goal with a metric: the amount and target texts and the check line.
    bool hasMetric = false;
    QString current;
    QString target;
    QString checked;       // "Checked Mar 7", or "Needs evidence"
    bool needsEvidence = false;
    // Otherwise one caption line ("2 of 4 done", or the due day); empty when nothing.
    QString line;
    bool operator==(const GoalMeasure&) const = default;
};
GoalMeasure goalMeasure(const Goal& goal);

} // namespace tolvik
