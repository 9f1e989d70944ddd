// The tasks and documents a room may mention: a list a test put under the
// store's meta "mentionable:<room>", then the room's tasks the caller sees
// (made in it or linked to it) and the documents of the room's team.
#include "mentionable_entity_routes.h"

#include "api_context.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "router.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace tolvik::devbackend {

namespace {

QString mentionableMetaKey(const QString& roomId)
{
    return QStringLiteral("mentionable:") + roomId;
}

Json mentionableText(const Json& row, const char* key)
{
    const QString text = jsonString(row, key);
    return text.isEmpty() ? Json() : Json(toStd(text));
}

// What the room holds of the stand-in's own tasks and documents, as entities.
Json mentionableOfRoom(Store& store, const QString& roomId, const QString& userId)
{
    Json entities = Json::array();
    QStringList linked;
    for (const Json& link : store.taskChatLinksOfRoom(roomId))
        linked.append(jsonString(link, "task_id"));
    for (const TaskRecord& task : store.tasks()) {
        const Json& row = task.row;
        const QString id = jsonString(row, "id");
        if (jsonString(row, "chat_room_id") != roomId && !linked.contains(id))
            continue;
        if (!jsonString(row, "deleted_at").isEmpty() || !standInCanSeeTask(store, id, userId))
            continue;
        const Json parents = row.value("parent_ids", Json::array());
        const Json parent = parents.is_array() && !parents.empty() && parents[0].is_string() ? parents[0] : Json();
        const bool sub = !parent.is_null();
        entities.push_back(Json{{"id", toStd(id)},
                                {"type", sub ? "subtask" : "task"},
                                {"title", toStd(jsonString(row, "title"))},
                                {"parent_id", parent},
                                {"chat_room_id", toStd(roomId)},
                                {"created_at", row.value("created_at", Json())},
                                {"updated_at", row.value("updated_at", row.value("created_at", Json()))}});
    }
    const std::optional<RoomRecord> room = store.room(roomId);
    if (room && !room->teamId.isEmpty()) {
        const std::string since = toStd(isoFromMicros(room->createdAt));
        for (const Json& document : documentRoutesOfTeam(store, room->teamId)) {
            entities.push_back(Json{{"id", toStd(jsonString(document, "id"))},
                                    {"type", "document"},
                                    {"title", toStd(jsonString(document, "title"))},
                                    {"chat_room_id", mentionableText(document, "source_room_id")},
                                    {"created_at", document.value("created_at", Json(since))},
                                    {"updated_at", document.value("updated_at", Json(since))}});
        }
    }
    return entities;
}

} // namespace

void standInPutMentionableEntities(Store& store, const QString& roomId, const Json& entities)
{
    store.setMeta(mentionableMetaKey(roomId), QString::fromStdString(entities.dump()));
}

void registerMentionableEntityRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/entities/mentionable"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   const QString roomId = request.queryValue(QStringLiteral("chat_room_id"));
                   if (std::optional<HttpResponse> refused = productRoomAccess(context, roomId, auth.userId))
                       return *refused;
                   const QString kindsText = request.queryValue(QStringLiteral("entity_types"));
                   const QStringList kinds = kindsText.split(QLatin1Char(','), Qt::SkipEmptyParts);
                   const std::optional<QString> stored = context.store.meta(mentionableMetaKey(roomId));
                   Json all = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json::array();
                   if (!all.is_array())
                       all = Json::array();
                   for (const Json& item : mentionableOfRoom(context.store, roomId, auth.userId))
                       all.push_back(item);
                   Json entities = Json::array();
                   {
                       for (const Json& item : all) {
                           const QString kind = item.is_object() && item.contains("type") && item["type"].is_string()
                                                    ? QString::fromStdString(item["type"].get<std::string>())
                                                    : QString();
                           if (kinds.isEmpty() || kinds.contains(kind))
                               entities.push_back(item);
                       }
                   }
                   return HttpResponse::json(200, Json{{"entities", entities}});
               }));
}

} // namespace tolvik::devbackend
