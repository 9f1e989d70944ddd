#include "models/linked_work/entity_draft.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {
namespace {

QString entityDraftItemText(const Json& item)
{
    return item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString::fromStdString(item.dump());
}

// A member that must be a text (or absent / null); false when it holds another type.
bool entityDraftOptionalText(const Json& json, const char* key, std::optional<QString>& into)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    into = QString::fromStdString(value->get<std::string>());
    return true;
}

Json entityDraftOptional(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json();
}

} // namespace

QString entityDraftKindOf(const QString& entityId)
{
    return entityId.startsWith(QLatin1String("TASK_")) ? QStringLiteral("task") : QStringLiteral("document");
}

QString entityDraftSourceIdOf(const QString& entityId)
{
    const qsizetype underscore = entityId.indexOf(QLatin1Char('_'));
    return underscore >= 0 ? entityId.mid(underscore + 1) : entityId;
}

QString taskDraftEntityId(const QString& taskId)
{
    return QStringLiteral("TASK_") + taskId;
}

QString documentDraftEntityId(const QString& documentId)
{
    return QStringLiteral("DOC_") + documentId;
}

std::optional<EntityDraft> EntityDraft::tryFromJson(const Json& json)
{
    const std::optional<QString> id = JsonRead::text(json, "id");
    const std::optional<QString> entityId = JsonRead::text(json, "entity_id");
    const std::optional<QString> roomId = JsonRead::text(json, "room_id");
    if (!id || !entityId || !roomId)
        return std::nullopt;
    EntityDraft draft;
    draft.id = *id;
    draft.entityId = *entityId;
    draft.roomId = *roomId;
    draft.kind = JsonRead::text(json, "kind").value_or(entityDraftKindOf(*entityId));
    draft.sourceId = JsonRead::text(json, "source_id").value_or(entityDraftSourceIdOf(*entityId));
    draft.state = JsonRead::text(json, "state").value_or(QStringLiteral("draft"));
    draft.audience = JsonRead::text(json, "audience").value_or(QStringLiteral("internal"));
    if (const Json* ids = JsonRead::field(json, "private_to"); ids && ids->is_array()) {
        for (const Json& item : *ids)
            if (!item.is_null())
                draft.privateTo.append(entityDraftItemText(item));
    }
    if (const Json* base = JsonRead::field(json, "base_version_number")) {
        draft.baseVersionNumber = JsonRead::truncatedInteger(*base);
        if (!draft.baseVersionNumber)
            return std::nullopt;
    }
    if (const Json* changes = JsonRead::object(json, "changes"))
        draft.changes = *changes;
    if (const Json* snapshot = JsonRead::object(json, "snapshot"))
        draft.snapshot = *snapshot;
    if (!entityDraftOptionalText(json, "summary", draft.summary)
        || !entityDraftOptionalText(json, "fingerprint", draft.fingerprint)
        || !entityDraftOptionalText(json, "created_by", draft.createdBy)
        || !entityDraftOptionalText(json, "run_id", draft.runId))
        return std::nullopt;
    if (const std::optional<QString> created = JsonRead::text(json, "created_at"))
        draft.createdAt = parseIsoLenient(*created);
    return draft;
}

Json EntityDraft::toJson() const
{
    Json privateIds = Json::array();
    for (const QString& item : privateTo)
        privateIds.push_back(item.toStdString());
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["entity_id"] = entityId.toStdString();
    json["kind"] = kind.toStdString();
    json["source_id"] = sourceId.toStdString();
    json["state"] = state.toStdString();
    json["room_id"] = roomId.toStdString();
    json["audience"] = audience.toStdString();
    json["private_to"] = std::move(privateIds);
    json["base_version_number"] = baseVersionNumber ? Json(*baseVersionNumber) : Json();
    json["changes"] = changes;
    json["snapshot"] = snapshot;
    json["summary"] = entityDraftOptional(summary);
    json["fingerprint"] = entityDraftOptional(fingerprint);
    json["created_by"] = entityDraftOptional(createdBy);
    json["run_id"] = entityDraftOptional(runId);
    json["created_at"] = createdAt ? Json(formatWireTime(*createdAt).toStdString()) : Json();
    return json;
}

EntityDraft EntityDraft::withFields(const Json& fields) const
{
    EntityDraft copy = *this;
    copy.fingerprint.reset();
    if (!fields.is_object())
        return copy;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        copy.changes[it.key()] = it.value();
        copy.snapshot[it.key()] = it.value();
    }
    return copy;
}

std::optional<QString> EntityDraft::text(const QString& key) const
{
    return JsonRead::text(snapshot, key.toStdString());
}

bool EntityDraft::operator==(const EntityDraft& other) const
{
    return id == other.id && entityId == other.entityId && state == other.state && roomId == other.roomId
        && audience == other.audience && privateTo == other.privateTo && baseVersionNumber == other.baseVersionNumber
        && changes == other.changes && snapshot == other.snapshot && summary == other.summary
        && fingerprint == other.fingerprint;
}

} // namespace tolvik
