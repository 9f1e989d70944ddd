#pragma once

#include "models/goals/goal.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Counts by group key; entries that are not finite numbers are skipped. None unless an object.
std::optional<QHash<QString, qint64>> parseGroupCounts(const Json& value);

// One goal as its page shows it: the goal, one page of children and the planning items around it.
struct GoalDetail
{
    Goal goal;
    QList<GoalChild> children;
    std::optional<QString> nextCursor;
    bool truncated = false;
    QList<Goal> strategies;
    QList<Goal> milestones;
    QList<Goal> feeders;
    QList<Goal> projects;
    QList<GoalNamedRef> reviewers;
    bool canReview = false;

    struct Changes
    {
        std::optional<Goal> goal;
        std::optional<QList<GoalChild>> children;
        std::optional<QString> nextCursor;
        bool clearNextCursor = false; // wins over nextCursor
        std::optional<QList<Goal>> strategies;
        std::optional<QList<Goal>> milestones;
        std::optional<QList<Goal>> feeders;
        std::optional<QList<Goal>> projects;
    };

    static GoalDetail fromJson(const Json& body, Instant mappedAt = {});
    static GoalDetail empty(Goal goal);
    GoalDetail copyWith(const Changes& changes) const;
    // The change applied to the goal and to every planning item with that task id.
    GoalDetail mapGoal(const QString& id, const std::function<Goal(const Goal&)>& change) const;
    bool operator==(const GoalDetail&) const = default;
};

// One cursor page of a goals list.
struct GoalPage
{
    QList<Goal> items;
    std::optional<QString> nextCursor;
    bool truncated = false;
    std::optional<QHash<QString, qint64>> groupCounts;

    static GoalPage fromJson(const Json& body, Instant mappedAt = {});
    bool operator==(const GoalPage&) const = default;
};

} // namespace tolvik
