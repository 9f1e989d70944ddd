// The tasks and documents a room may mention, kept under the store's meta
// "mentionable:<room>" as a JSON list.
#include "mentionable_entity_routes.h"

#include "api_context.h"
#include "router.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace tolvik::devbackend {

namespace {

QString mentionableMetaKey(const QString& roomId)
{
    return QStringLiteral("mentionable:") + roomId;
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
                   const Json all = stored ? Json::parse(stored->toStdString(), nullptr, false) : Json::array();
                   Json entities = Json::array();
                   if (all.is_array()) {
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
