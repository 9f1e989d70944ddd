#pragma once

#include "models/goals/goal_child.h"
#include "models/goals/goal_enums.h"
#include "models/goals/goal_strategy.h"
#include "models/stages/blocker.h"
#include "models/tasks/records/task.h"
#include "utils/memory/optional_box.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Who set a value and whether it was inferred.
struct GoalProvenance
{
    std::optional<QString> by;
    bool inferred = false;
    std::optional<QString> inferredAt;
    std::optional<QString> confirmedBy;
    std::optional<QString> confirmedAt;

    // None when neither "by" nor "confirmed_by" is text and "inferred" is not true.
    static std::optional<GoalProvenance> tryParse(const Json& object);
    bool operator==(const GoalProvenance&) const = default;
};

// The number a goal tracks.
struct GoalMetric
{
    QString name;
    std::optional<double> current;
    std::optional<double> start;
    double target = 0;
    MetricDirection direction = MetricDirection::up;
    std::optional<QString> unit;
    std::optional<QString> source;
    std::optional<QString> checkedAt;
    std::optional<GoalProvenance> provenance;

    // None unless an object with a finite numeric "target".
    static std::optional<GoalMetric> tryParse(const Json& value);
    // A reading a user entered: new current and moment, no provenance.
    GoalMetric withReading(const QString& at, double value) const;
    bool operator==(const GoalMetric&) const = default;
};

// A health somebody stated: only ok, risk or off.
struct GoalStatedHealth
{
    GoalHealth health = GoalHealth::ok;
    QString at;
    GoalProvenance provenance;

    static std::optional<GoalStatedHealth> tryParse(const Json& value);
    bool operator==(const GoalStatedHealth&) const = default;
};

struct GoalPlanning
{
    // The large parts sit in shared boxes, so the lists that hold goals copy them cheaply.
    OptionalBox<GoalMetric> metric;
    OptionalBox<GoalStatedHealth> statedHealth;
    std::optional<QString> doneWhen;
    std::optional<GoalKind> kind;
    OptionalBox<GoalLatestUpdate> latestUpdate;
    std::optional<QString> hypothesis;
    std::optional<QString> test;
    std::optional<QString> testStart;
    std::optional<QString> testEnd;
    std::optional<double> budgetCap;
    std::optional<QString> currency;
    std::optional<QString> stopIf;
    OptionalBox<StrategyResult> latestResult;
    OptionalBox<StrategyDecision> latestDecision;
    std::optional<MilestoneType> type;

    // The goal's own "latest_update" and "metric" win over the planning's when not null.
    static GoalPlanning fromJson(const Json& planning, const Json& latestUpdate, const Json& metric);
    GoalPlanning copyWith(std::optional<GoalMetric> newMetric,
                          std::optional<GoalLatestUpdate> newLatestUpdate = std::nullopt) const;
    bool operator==(const GoalPlanning&) const = default;
};

struct GoalGroupRef
{
    QString id;
    QString name;
    std::optional<GoalGroupKind> kind;

    static QList<GoalGroupRef> listFrom(const Json& value);
    bool operator==(const GoalGroupRef&) const = default;
};

struct GoalParentRef
{
    QString id;
    QString title;
    std::optional<GoalRole> role;

    static QList<GoalParentRef> listFrom(const Json& value);
    bool operator==(const GoalParentRef&) const = default;
};

// A person the backend names (a proposal's reviewers).
struct GoalNamedRef
{
    QString id;
    QString name;

    static std::optional<GoalNamedRef> tryParse(const Json& value);
    static QList<GoalNamedRef> listFrom(const Json& value);
    bool operator==(const GoalNamedRef&) const = default;
};

struct Goal;

// The fields copyWith may replace; an absent one keeps the goal's.
struct GoalChanges
{
    std::optional<Task> task;
    std::optional<QList<GoalGroupRef>> groups;
    std::optional<QList<ChildStage>> stages;
    std::optional<GoalPlanning> planning;
    std::optional<bool> draft;
    std::optional<QString> roomId;
    std::optional<QList<Blocker>> blockers;
    std::optional<qint64> blockersTotal;
    std::optional<qint64> blockedCount;
    std::optional<Blocker> topBlocker;
    std::optional<bool> following;
};

// A goal, strategy, milestone or project: its task plus the planning data. Read-only; made
// by fromJson, changed through copyWith. Its id, title and every task property are the task's.
struct Goal
{
    Task task;
    GoalProgress progress;
    std::optional<GoalRole> planningRole;
    std::optional<GoalHealth> health;
    std::optional<GoalHorizon> horizon;
    QList<GoalGroupRef> groups;
    QList<ChildStage> stages;
    GoalPlanning planning;
    QList<GoalParentRef> parents;
    bool draft = false;
    std::optional<QString> roomId;
    QList<Blocker> blockers;
    qint64 blockersTotal = 0;
    qint64 blockedCount = 0;
    OptionalBox<Blocker> topBlocker;
    std::optional<double> expectedProgress; // 0 to 1
    bool following = false;
    std::optional<FollowLock> followLockedBy;

    // Never throws: a task row that does not map keeps only its id and title.
    static Goal fromJson(const Json& map, Instant mappedAt = {});
    Goal copyWith(const GoalChanges& changes) const;
    const QString& id() const { return task->id; }
    bool operator==(const Goal&) const = default;
};

} // namespace tolvik
