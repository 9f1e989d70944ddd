#pragma once

#include "models/tasks/records/new_task.h"
#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A task as one of its saved versions kept it, read leniently: a value of the wrong type reads
// as missing, so an old or hand-made snapshot still shows what it has.
struct TaskVersionSnapshot
{
    QString content; // "quest_document", else "content"
    std::optional<TaskStatus> status;
    TaskPriority priority = TaskPriority::none;
    QString description;
    QStringList dependsOn;  // "depends_on", else "dependsOn"
    QStringList blocks;
    QStringList linkedDocs; // "attached_document_ids", else "attachedDocumentIds"

    static TaskVersionSnapshot read(const Json& snapshot);

    bool hasStatusLine() const { return status.has_value() || priority != TaskPriority::none; }
    bool hasRelations() const { return !dependsOn.isEmpty() || !blocks.isEmpty() || !linkedDocs.isEmpty(); }
    // Nothing any block of the preview would show.
    bool isEmpty() const;
    // "Depends on: a, b", "Blocks: …", "Linked docs: …", each only for a list with elements.
    QStringList relationLines() const;
};

// "Viewing version 3"; "Viewing version" for a version without a number.
QString taskVersionViewingText(std::optional<qint64> versionNumber);

} // namespace tolvik
