#include "models/work/entity.h"

#include "core/links/internal_links.h"
#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

Entity::Entity() = default;
Entity::Entity(const Entity&) = default;
Entity::Entity(Entity&&) noexcept = default;
Entity& Entity::operator=(const Entity&) = default;
Entity& Entity::operator=(Entity&&) noexcept = default;
Entity::~Entity() = default;

namespace {

constexpr int kEntityPreviewLength = 100;

Instant entityRequiredTime(const Json& json, std::string_view key)
{
    const QString text = record_json::requiredText(json, key);
    const std::optional<Instant> at = parseIsoStrict(text);
    if (!at)
        throw RecordFormatError(std::string(key) + ": not an ISO-8601 time");
    return *at;
}

} // namespace

Entity Entity::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    Entity entity;
    entity.id = rj::requiredText(json, "id");
    entity.type = entityTypeFromWire(rj::requiredText(json, "type"));
    entity.title = rj::requiredText(json, "title");
    entity.parentId = rj::optionalText(json, "parent_id");
    entity.rootTaskId = rj::optionalText(json, "root_task_id");
    entity.chatRoomId = rj::optionalText(json, "chat_room_id");
    entity.searchableText = rj::optionalText(json, "searchable_text");
    if (const Json* metadata = JsonRead::field(json, "metadata")) {
        if (!metadata->is_object())
            throw RecordFormatError("metadata: expected an object");
        entity.metadata = *metadata;
    }
    entity.createdAt = entityRequiredTime(json, "created_at");
    entity.updatedAt = entityRequiredTime(json, "updated_at");
    return entity;
}

Json Entity::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["type"] = entityTypeWireName(type).toStdString();
    json["title"] = title.toStdString();
    json["parent_id"] = record_json::textOrNull(parentId);
    json["root_task_id"] = record_json::textOrNull(rootTaskId);
    json["chat_room_id"] = record_json::textOrNull(chatRoomId);
    json["searchable_text"] = record_json::textOrNull(searchableText);
    json["metadata"] = metadata.value_or(Json(nullptr));
    json["created_at"] = formatWireTime(createdAt).toStdString();
    json["updated_at"] = formatWireTime(updatedAt).toStdString();
    return json;
}

QString Entity::icon() const
{
    return entityTypeIcon(type);
}

QString Entity::previewText() const
{
    if (!searchableText || searchableText->isEmpty())
        return title;
    if (searchableText->size() > kEntityPreviewLength)
        return searchableText->left(kEntityPreviewLength) + QStringLiteral("...");
    return *searchableText;
}

EntityRef EntityRef::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    EntityRef ref;
    ref.id = rj::requiredText(json, "id");
    ref.type = rj::requiredText(json, "type");
    ref.sourceType = rj::optionalText(json, "source_type");
    ref.sourceId = rj::optionalText(json, "source_id");
    rj::optionalText(json, "title"); // checked, not kept
    return ref;
}

std::optional<QString> EntityRef::routePath() const
{
    if (!sourceId || sourceId->isEmpty())
        return std::nullopt;
    const QString kind = sourceType.value_or(type);
    if (kind == QLatin1String("task") || kind == QLatin1String("subtask"))
        return taskRoute(*sourceId);
    if (kind == QLatin1String("document") || kind == QLatin1String("code_file"))
        return documentRoute(*sourceId);
    return std::nullopt;
}

bool Entity::operator==(const Entity&) const = default;

} // namespace tolvik
