#pragma once

#include "models/goals/goal.h"
#include "models/goals/goals_view.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// One heading of the goals list and its goals in list order.
struct GoalSection
{
    QString label;
    QList<Goal> goals;
    bool operator==(const GoalSection&) const = default;
};

// "Main goals", "Supporting goals", then the function groups by name (code unit order). A goal
// sits under the function group the view shows when it has it, else its first function group.
QList<GoalSection> goalSections(const QList<Goal>& goals, const QString& groupKey);

// Goal id to the strategies that serve it, in strategy order; a strategy serving two shown goals
// is under both, parents not shown are ignored. It shares the strategies list and keeps places in
// it, so a long list is indexed without copying a goal.
struct GoalStrategyIndex
{
    QList<Goal> strategies;
    QHash<QString, QList<qsizetype>> places; // goal id → places in `strategies`

    qsizetype count(const QString& goalId) const { return places.value(goalId).size(); }
    bool contains(const QString& goalId) const { return places.contains(goalId); }
    QList<Goal> of(const QString& goalId) const;
};
GoalStrategyIndex strategiesByGoal(const QList<Goal>& goals, const QList<Goal>& strategies);

// "3 goals · 1 at risk · 2 blocked so far".
QString goalsSummary(const QList<Goal>& goals, bool morePages);

// "I want a new Company goal for this quarter." or "… for January 2025.".
QString newGoalPrompt(const QString& scopeName, const GoalsView& view);

// The first day at 00:00 and the last at 12:00, local time, as UTC wire texts.
struct GoalDraftDates
{
    QString start;
    QString due;
    bool operator==(const GoalDraftDates&) const = default;
};
GoalDraftDates draftDates(const GoalPeriod& period);

// "No Company goals this quarter." while current, else "No Company goals in Q1 2025.".
QString goalsEmptyTitle(const QString& scopeName, const GoalsView& view);

} // namespace tolvik
