#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// GET /api/entities/mentionable?chat_room_id=&entity_types= -> {"entities": [...]}:
// the room's mentionable tasks and documents, to its members only, of the
// asked kinds ("task,document"; all when absent). Register it before the
// "/api/entities/{id}" look-up, which would take the path otherwise.
void registerMentionableEntityRoutes(Router& router, ApiContext& context);

// Replaces the mentionable entities of a room (a list of entity objects with
// "id", "type", "title", "created_at", "updated_at").
void standInPutMentionableEntities(Store& store, const QString& roomId, const Json& entities);

} // namespace tolvik::devbackend
