#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A proposed change to a task or a document, kept apart from the live entity until it is filed.
// It belongs to one conversation (`roomId`): only that conversation sees it until then. Entities
// are named "TASK_" + a task id or "DOC_" + a document id.
//
// `id` and `snapshot` come first so fixtures can write EntityDraft{id, snapshot}.
struct EntityDraft
{
    QString id;
    Json snapshot = Json::object(); // the proposed state of the draftable fields; editors show it
    QString entityId;
    QString kind = QStringLiteral("task"); // "task" or "document"
    QString sourceId;                      // the task's or document's own id
    QString state = QStringLiteral("draft"); // stored and sent back, never interpreted
    QString roomId;
    QString audience = QStringLiteral("internal"); // stored only
    QStringList privateTo;                        // stored only
    std::optional<qint64> baseVersionNumber;
    Json changes = Json::object(); // the changed fields with their proposed values
    std::optional<QString> summary;
    std::optional<QString> fingerprint; // the backend's mark of this version, sent back when filing
    std::optional<QString> createdBy;
    std::optional<QString> runId;
    std::optional<Instant> createdAt;

    // None unless "id", "entity_id" and "room_id" are texts, and none when a typed optional member
    // ("summary", "fingerprint", "created_by", "run_id" as texts, "base_version_number" as a number)
    // holds another JSON type, so one malformed draft is left out of a list rather than failing it.
    // Missing "kind" and "source_id" are derived from the entity id.
    static std::optional<EntityDraft> tryFromJson(const Json& json);
    // The wire form, keys in the backend's order.
    Json toJson() const;
    // A copy with `fields` merged over both `changes` and `snapshot`, without a fingerprint: the
    // shown form of edits the backend has not answered yet.
    EntityDraft withFields(const Json& fields) const;
    // The snapshot's value under `key` when it is a text.
    std::optional<QString> text(const QString& key) const;
    bool isTask() const { return kind == QLatin1String("task"); }

    // Kind, source id, author, run and creation time take no part.
    bool operator==(const EntityDraft& other) const;
};

// "task" for "TASK_" ids, else "document".
QString entityDraftKindOf(const QString& entityId);
// The id after the first "_", the whole id when it has none.
QString entityDraftSourceIdOf(const QString& entityId);
// "TASK_" + id, "DOC_" + id.
QString taskDraftEntityId(const QString& taskId);
QString documentDraftEntityId(const QString& documentId);

} // namespace tolvik
