#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// One stage of a pipeline.
struct StageDefinition
{
    QString key;
    QString name;

    // "key" and "name".
    Json toJson() const;
    bool operator==(const StageDefinition&) const = default;
};

// A workspace's pipeline: the stages a task (or another kind of item) moves through, in order.
struct StageGroup
{
    QString id;
    QString teamId;
    QString key; // names the group in every request and cache
    QString name;
    QStringList appliesTo;
    QList<StageDefinition> stages;
    QStringList terminalStages;
    bool isSystem = false;

    bool appliesToTasks() const { return appliesTo.contains(QStringLiteral("task")); }
    // The name of the first stage with the key; the key itself when none has it.
    QString stageName(const QString& stageKey) const;
    // Whether the key ends the pipeline (it need not be among the stages).
    bool isTerminal(const QString& stageKey) const { return terminalStages.contains(stageKey); }

    // Never fails: a wrong type reads as the default; stages that are not objects or lack a
    // non-empty text "key" are dropped; an empty name (group or stage) is the key.
    static StageGroup fromJson(const Json& value);
    // Every key: "id", "team_id", "key", "name", "applies_to", "stages" ("key", "name"),
    // "terminal_stages", "is_system".
    Json toJson() const;
    bool operator==(const StageGroup&) const = default;
};

} // namespace tolvik
