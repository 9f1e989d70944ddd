// Entity look-ups of the app's own links, outside "/api/v1":
//
//   GET /api/entities/<id> -> {"data": {"id", "type", "source_type", "source_id", "title"}}
//
// A room of the user is an entity under the room's id: its task or document
// (from the room's extra fields) when it has one, else the room itself. A task
// the user sees and a document of one of the user's teams are entities under
// their own ids. Anything else is 404 {"detail": "Entity not found"}.
#include "api_context.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <string>

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

std::optional<Json> entityRoutesDocument(Store& store, const QString& id, const QString& userId)
{
    const std::optional<QString> text = store.meta(QStringLiteral("document:") + id);
    const std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
    if (!document || !documentRoutesCanRead(store, *document, userId))
        return std::nullopt;
    return document;
}

void registerEntityRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/entities/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   const QString id = request.params.value(QStringLiteral("id"));
                   const std::string entityId = id.toStdString();
                   if (productRoomAccess(context, id, auth.userId)) {
                       if (standInCanSeeTask(context.store, id, auth.userId)) {
                           const std::optional<Json> row = standInTaskRow(context.store, id);
                           const Json title = row ? Json(toStd(jsonString(*row, "title"))) : Json();
                           return HttpResponse::json(200, Json{{"data", {{"id", entityId}, {"type", "task"},
                                                                         {"source_type", "task"},
                                                                         {"source_id", entityId}, {"title", title}}}});
                       }
                       if (const std::optional<Json> document = entityRoutesDocument(context.store, id, auth.userId))
                           return HttpResponse::json(200, Json{{"data", {{"id", entityId}, {"type", "document"},
                                                                         {"source_type", "document"},
                                                                         {"source_id", entityId},
                                                                         {"title", toStd(jsonString(*document, "title"))}}}});
                       return HttpResponse::json(404, Json{{"detail", "Entity not found"}});
                   }
                   const Json extras = context.store.roomExtras(id);
                   const std::optional<RoomRecord> room = context.store.room(id);
                   Json data{{"id", entityId}, {"type", "chat_room"}, {"source_type", "chat_room"}, {"source_id", entityId}};
                   for (const char* kind : {"task", "document"}) {
                       const std::string key = std::string(kind) + "_id";
                       if (extras.is_object() && extras.contains(key) && extras[key].is_string()) {
                           data = {{"id", entityId}, {"type", kind}, {"source_type", kind}, {"source_id", extras[key]}};
                           break;
                       }
                   }
                   data["title"] = room ? Json(room->name.toStdString()) : Json();
                   return HttpResponse::json(200, Json{{"data", data}});
               }));
}

} // namespace tolvik::devbackend
