#pragma once

#include "models/goals/goal.h"
#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// How a reviewer answers a proposal: "approve", "changes", "decline".
enum class GoalReviewDecision { approve, changes, decline };
QString goalReviewWire(GoalReviewDecision decision);

// What a patch of a goal changes.
struct GoalUpdate
{
    std::optional<QString> dueDate; // YYYY-MM-DD
    bool clearDueDate = false;      // sends "due_date": null
    std::optional<QStringList> groupIds; // the whole new list; empty clears

    Json toJson() const;
};

// The answer to publishing a draft: the backend may turn it into a proposal instead.
struct PublishedGoal
{
    Goal goal;
    bool proposal = false;
};

// What a new goal is made of (the body of POST "/goals").
struct GoalCreation
{
    QString title;
    QString idempotencyKey;
    std::optional<QString> teamId;
    bool draft = false; // "draft" is sent only when true
    std::optional<GoalHorizon> horizon;
    std::optional<QString> startDate;
    std::optional<QString> dueDate;
    QStringList groupIds;

    Json toJson() const;
};

} // namespace tolvik
