#include "models/tasks/records/task_version_snapshot.h"

#include "utils/json/json.h"

namespace tolvik {
namespace {

const Json* snapshotMember(const Json& snapshot, const char* key, const char* otherKey = nullptr)
{
    if (!snapshot.is_object())
        return nullptr;
    const auto found = snapshot.find(key);
    if (found != snapshot.end() && !found->is_null())
        return &*found;
    if (!otherKey)
        return nullptr;
    const auto other = snapshot.find(otherKey);
    return other != snapshot.end() && !other->is_null() ? &*other : nullptr;
}

QString snapshotText(const Json* value)
{
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// Only a list reads as one; each element as its text (a text unchanged, anything else as JSON).
QStringList snapshotList(const Json* value)
{
    QStringList out;
    if (!value || !value->is_array())
        return out;
    for (const Json& element : *value)
        out.append(element.is_string() ? QString::fromStdString(element.get<std::string>())
                                       : QString::fromStdString(element.dump()));
    return out;
}

} // namespace

TaskVersionSnapshot TaskVersionSnapshot::read(const Json& snapshot)
{
    TaskVersionSnapshot out;
    out.content = snapshotText(snapshotMember(snapshot, "quest_document", "content"));
    if (const Json* status = snapshotMember(snapshot, "status"); status && status->is_string())
        out.status = taskStatusFromString(snapshotText(status));
    if (const Json* priority = snapshotMember(snapshot, "priority"); priority && priority->is_string())
        out.priority = taskPriorityFromString(snapshotText(priority));
    out.description = snapshotText(snapshotMember(snapshot, "description"));
    out.dependsOn = snapshotList(snapshotMember(snapshot, "depends_on", "dependsOn"));
    out.blocks = snapshotList(snapshotMember(snapshot, "blocks"));
    out.linkedDocs = snapshotList(snapshotMember(snapshot, "attached_document_ids", "attachedDocumentIds"));
    return out;
}

bool TaskVersionSnapshot::isEmpty() const
{
    return !hasStatusLine() && description.isEmpty() && !hasRelations() && content.isEmpty();
}

QStringList TaskVersionSnapshot::relationLines() const
{
    QStringList lines;
    const QString separator = QStringLiteral(", ");
    if (!dependsOn.isEmpty())
        lines.append(QStringLiteral("Depends on: ") + dependsOn.join(separator));
    if (!blocks.isEmpty())
        lines.append(QStringLiteral("Blocks: ") + blocks.join(separator));
    if (!linkedDocs.isEmpty())
        lines.append(QStringLiteral("Linked docs: ") + linkedDocs.join(separator));
    return lines;
}

QString taskVersionViewingText(std::optional<qint64> versionNumber)
{
    const QString number = versionNumber ? QString::number(*versionNumber) : QString();
    return QString(QStringLiteral("Viewing version ") + number).trimmed();
}

} // namespace tolvik
