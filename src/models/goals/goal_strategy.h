#pragma once

#include "models/goals/goal_enums.h"
#include "models/work/work_ref.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One line of an update section: non-empty text and the work it names.
struct GoalUpdateRow
{
    QString text;
    QList<WorkRef> refs;

    // The first task reference, if any.
    std::optional<WorkRef> task() const;
    bool operator==(const GoalUpdateRow&) const = default;
};

// A labelled group of rows; never empty once read.
struct GoalUpdateSection
{
    QString label;
    QList<GoalUpdateRow> rows;

    static QList<GoalUpdateSection> listFrom(const Json& value);
    // The trimmed label, lower-cased, equals `name` lower-cased (`name` is not trimmed).
    bool isLabel(const QString& name) const;
    bool operator==(const GoalUpdateSection&) const = default;
};

// The assistant's latest written update on a goal.
struct GoalLatestUpdate
{
    QString text;
    QList<GoalUpdateSection> sections;
    std::optional<QString> at;
    std::optional<QString> messageId;

    // None unless an object whose "text" is a string.
    static std::optional<GoalLatestUpdate> tryParse(const Json& value);
    bool operator==(const GoalLatestUpdate&) const = default;
};

struct StrategyDecision
{
    std::optional<StrategyDecisionKind> decision;
    std::optional<QString> reason;
    std::optional<QString> nextTest;
    std::optional<QString> at;

    // None unless an object.
    static std::optional<StrategyDecision> tryParse(const Json& value);
    bool operator==(const StrategyDecision&) const = default;
};

struct StrategyResult
{
    QString result;
    std::optional<QString> evidence;
    std::optional<StrategyInterpretation> interpretation;
    std::optional<QString> periodStart;
    std::optional<QString> periodEnd;
    std::optional<QString> at;

    // None unless an object whose "result" is a string.
    static std::optional<StrategyResult> tryParse(const Json& value);
    bool operator==(const StrategyResult&) const = default;
};

// One item of a strategy's history: exactly one of a result and a decision.
struct StrategyHistoryEntry
{
    QString id;
    std::optional<StrategyResult> result;
    std::optional<StrategyDecision> decision;

    static std::optional<StrategyHistoryEntry> tryParse(const Json& value);
    bool operator==(const StrategyHistoryEntry&) const = default;
};

struct StrategyHistoryPage
{
    QList<StrategyHistoryEntry> items;
    std::optional<QString> nextCursor;

    static StrategyHistoryPage fromJson(const Json& body);
    bool operator==(const StrategyHistoryPage&) const = default;
};

} // namespace tolvik
