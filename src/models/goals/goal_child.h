#pragma once

#include "models/tasks/records/task.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The stage a task holds in one stage group.
struct ChildStage
{
    QString groupKey;
    QString stage;
    bool isTerminal = false;

    // Rows whose "group_key" and "stage" are both strings (empty accepted).
    static QList<ChildStage> listFrom(const Json& value);
    bool operator==(const ChildStage&) const = default;
};

struct GoalStageCount
{
    QString groupKey;
    QString groupName; // the group key when the backend sends no name
    QString stage;
    bool isTerminal = false;
    qint64 count = 0;
    bool operator==(const GoalStageCount&) const = default;
};

struct GoalProgress
{
    qint64 total = 0;
    qint64 done = 0;
    qint64 dropped = 0;
    qint64 open = 0;
    std::optional<qint64> percent; // rounded, halves away from zero
    QList<GoalStageCount> stages;

    // The default for anything but an object.
    static GoalProgress fromJson(const Json& value);
    bool operator==(const GoalProgress&) const = default;
};

// A child task of a goal with its progress and its places in pipelines.
struct GoalChild
{
    Task task;
    GoalProgress progress;
    QList<ChildStage> stages;

    // Never throws (see Goal::fromJson for a row that does not map).
    static GoalChild fromJson(const Json& row, Instant mappedAt = {});
    // The same child with its stage in `groupKey` replaced, the new entry last.
    GoalChild withStage(const QString& groupKey, const QString& stage, bool isTerminal) const;
    bool operator==(const GoalChild&) const = default;
};

} // namespace tolvik
