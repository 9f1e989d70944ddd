#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace tolvik::devbackend {

struct ApiContext;
class Router;
class Store;

// Drafts of proposed changes to entities, kept in the store's meta table:
//   GET   /api/v1/entities/drafts?entity_id=TASK_<id>  -> {"data": {"drafts": [...]}}  (drafts the user may see)
//   PATCH /api/v1/entities/drafts/{id} {"changes": {...}} -> {"data": {"draft": ...}}
// A draft is {"id", "entity_id", "room_id", "state", "changes", "snapshot"}; a patch merges its
// changes into both "changes" and "snapshot". A draft of a task the user cannot see is 404.
void registerEntityDraftRoutes(Router& router, ApiContext& context);

// Puts a draft (tests and fixtures); its "state" defaults to "draft".
void standInPutEntityDraft(Store& store, nlohmann::ordered_json draft);
nlohmann::ordered_json standInEntityDraft(Store& store, const QString& draftId);

} // namespace tolvik::devbackend
