#pragma once

#include "models/goals/goal_list_query.h"
#include "models/teams/team.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// What the user picked in one window; every field absent until chosen.
struct GoalsViewChoice
{
    std::optional<GoalHorizon> horizon;
    std::optional<QString> start; // a day of the chosen period (its first day when set here)
    std::optional<QString> group; // "company" or a group id
    bool operator==(const GoalsViewChoice&) const = default;
};

// The horizon, period and scope the goals screens show.
struct GoalsView
{
    GoalHorizon horizon = GoalHorizon::quarter;
    GoalPeriod period;
    QString group;
    bool isCurrent = false; // today lies in the period, both ends included
    bool operator==(const GoalsView&) const = default;
};

inline constexpr QLatin1String kCompanyGoalsGroup{"company"};

// The choice, else the remembered filters, else quarter and "company"; a start that is no calendar
// date falls back to the period holding `today`.
GoalsView resolveGoalsView(const GoalsViewChoice& choice, const GoalsFilters& filters, const QString& today);

// The groups of the active workspace, in the workspace's order.
struct GoalGroups
{
    QList<Team> teams;

    // "Company" for "company", else the first team of that id's name, else "Group".
    QString scopeName(const QString& groupKey) const;
    QList<Team> functions() const;
    QList<Team> products() const;
    bool operator==(const GoalGroups&) const = default;
};

} // namespace tolvik
