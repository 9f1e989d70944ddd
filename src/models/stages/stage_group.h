#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One stage of a pipeline.
struct StageDefinition
{
    QString key;
    QString name;

    bool operator==(const StageDefinition&) const = default;
};

// A workspace's pipeline: the stages a task (or another kind of item) moves through.
struct StageGroup
{
    QString id;
    QString teamId;
    QString key;
    QString name;
    QStringList appliesTo;
    QList<StageDefinition> stages;
    QStringList terminalStages;
    bool isSystem = false;

    bool appliesToTasks() const { return appliesTo.contains(QStringLiteral("task")); }

    // None unless an object with a non-empty "key"; stages without a text
    // "key" are skipped and take their key as name when "name" is not text.
    static std::optional<StageGroup> fromJson(const Json& value);
    // "id", "team_id", "key", "name", "applies_to", "stages" ("key", "name"),
    // "terminal_stages", "is_system".
    Json toJson() const;
    bool operator==(const StageGroup&) const = default;
};

} // namespace tolvik
