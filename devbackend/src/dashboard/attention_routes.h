#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// The "Needs you" list, kept per user in the store's meta table (seeded on first read with one
// item of every source, covering every kind, raised in the user's "Design" room or else their
// first group room, each under one of its newest messages):
//   GET  /api/v1/attention (limit <= 100, cursor)  -> {"items", "counts": {"open", "by_kind"}, "next_cursor"}
//   POST /api/v1/attention/{id}/dismiss | restore  -> {} (404 for an unknown item)
//   POST /api/v1/attention/{id}/answer {"answer", "actor_id", "text", "until", "team_id"}
//        -> {"answer_id", "ends", "effect", "can_undo", "thread_id"?}: as scripted for the item with
//        standInScriptAttentionAnswer, else ends "me" (undoable) for the answers that take it off the
//        list (not_mine, redirect, done, not_important, handle, task) and "no" for the others; an answer
//        that ends the item takes it off the list, "later" puts it off until "until", "waiting_on"
//        marks it waiting; 422 for an unknown answer. The counts leave out put-off and waiting items;
//        a put-off item whose time has passed is served open again.
//   POST /api/v1/attention/answers/{id}/undo        -> {}: the item returns as it was
//   POST /api/v1/skills/{pack}/reviewed {"reviewed"} -> {"pack", "reviewed"}: resolves its skill reviews
//   POST /api/v1/wendo-items/{id}/resolve           -> {"id", "resolved": true}: resolves that item
// Every write publishes "attention.changed" (scope "dashboard") to the user.
void registerAttentionRoutes(Router& router, ApiContext& context);

// The user's open items whose actions carry `argKey` = `value` are done (an approval, goal, task or
// invite answered elsewhere); publishes "attention.changed" when one was.
void standInSettleAttention(ApiContext& context, const QString& userId, const char* argKey, const QString& value);

// Settles the item carrying `argKey` = `value` on every list that holds it open (the item's
// audience), each marked with `settled` ({"answered_by": {"id", "name"}, "decision"}) and told by
// "attention.changed" {"settled": [{"item_id", ...settled}]}. A list read later starts without it.
void standInSettleAttentionEverywhere(ApiContext& context, const char* argKey, const QString& value, const Json& settled);

// Replaces the user's list with these rows (in list order).
void standInSetAttentionItems(Store& store, const QString& userId, const Json& rows);
// The user's rows still on the list (not dismissed, answered away or resolved).
Json standInAttentionItems(Store& store, const QString& userId);
// What answering the item replies (keys as the answer's); "answer_id" is filled in when missing.
void standInScriptAttentionAnswer(Store& store, const QString& itemId, const Json& reply);

} // namespace tolvik::devbackend
