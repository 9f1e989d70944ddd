#pragma once

#include <nlohmann/json.hpp>

#include <QString>

namespace tolvik::devbackend {

struct ApiContext;
class Router;
class Store;

// Drafts of proposed changes to tasks ("TASK_<id>") and documents ("DOC_<id>"), kept in the
// store's meta table:
//   GET   /api/entities/drafts?entity_id=...  -> {"data": {"drafts": [...]}}  (open drafts the user may see)
//   PATCH /api/entities/drafts/{id} {"changes": {...}} -> {"data": {"draft": ...}}; 422 "invalid_changes"
//         for a field that cannot be drafted
//   POST  /api/entities/drafts/{id}/discard | /restore -> {"data": {"draft": ...}}
//   POST  /api/entities/drafts/{id}/publish[?fingerprint=] -> applies the changes to the entity and
//         saves a version; 409 "draft_changed" for a stale fingerprint, 409 "draft_conflict"
//         {"details": {"fields": [...]}} when a drafted field also changed on the live entity
// A draft is {"id", "entity_id", "kind", "source_id", "room_id", "state", "audience", "changes",
// "snapshot", "summary", "fingerprint", "created_by", "run_id", "created_at", ...}; a patch merges
// its changes into "changes" and "snapshot" and gives a new fingerprint. Every write tells
// "entity_drafts.changed" {"entity_id", "draft_id"} to the acting user and the draft's author.
// A draft of an entity the user cannot see is 404.
//
// Entity history, from the versions the stand-in saved (filings, restores and every task write
// that changes what a version keeps):
//   GET  /api/v1/entities/{id}/history?limit=N -> {"timeline": [...]} newest first
//   POST /api/v1/entities/{id}/restore-version?version_number=N -> the entity takes that version's
//        title and body, saved as a new version of change type "restore"
void registerEntityDraftRoutes(Router& router, ApiContext& context);

// Puts a draft (tests and fixtures): "state" defaults to "draft", the live values of its changed
// fields are kept as its base, and it gets a fingerprint.
void standInPutEntityDraft(Store& store, nlohmann::ordered_json draft);
// The draft as answered; null when unknown.
nlohmann::ordered_json standInEntityDraft(Store& store, const QString& draftId);
// Keeps a task write as a version ("TASK_<id>", change type "edit") when it changed what a version
// keeps: title, body, status, priority or relations.
void standInRecordTaskSave(Store& store, const nlohmann::ordered_json& before, const nlohmann::ordered_json& after,
                           const QString& actorId);
// Adds a timeline item of the entity (tests and fixtures); "id" and "timestamp" are filled when absent.
void standInRecordEntityVersion(Store& store, const QString& entityId, nlohmann::ordered_json item);

} // namespace tolvik::devbackend
