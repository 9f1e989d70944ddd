#include "entity_draft_routes.h"

#include "api_context.h"
#include "documents/document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <QCryptographicHash>

#include <algorithm>

namespace tolvik::devbackend {
namespace {

const QString kEntityDraftsMeta = QStringLiteral("entity_drafts");

// What a task's version keeps of it: a save that changes one of these is a new version.
constexpr const char* kEntityTaskVersionKeys[] = {"title",  "description", "quest_document",       "status",
                                                  "priority", "depends_on", "blocks", "attached_document_ids"};

QString entityVersionsMeta(const QString& entityId)
{
    return QStringLiteral("entity_versions:") + entityId;
}

Json entityDraftsAll(Store& store)
{
    Json all = store.metaJson(kEntityDraftsMeta, Json::object());
    return all.is_object() ? all : Json::object();
}

bool entityDraftIsTask(const QString& entityId)
{
    return entityId.startsWith(QLatin1String("TASK_"));
}

QString entityDraftSource(const QString& entityId)
{
    const qsizetype underscore = entityId.indexOf(QLatin1Char('_'));
    return underscore >= 0 ? entityId.mid(underscore + 1) : entityId;
}

const QStringList& entityDraftTaskKeys()
{
    static const QStringList keys{
        QStringLiteral("title"),          QStringLiteral("description"), QStringLiteral("quest_document"),
        QStringLiteral("key_results"),    QStringLiteral("status"),      QStringLiteral("priority"),
        QStringLiteral("planning_role"),  QStringLiteral("estimated_hours"), QStringLiteral("due_date"),
        QStringLiteral("start_date"),     QStringLiteral("depends_on"),  QStringLiteral("blocks"),
        QStringLiteral("attached_document_ids")};
    return keys;
}

bool entityDraftKeyAllowed(const QString& entityId, const QString& key)
{
    if (entityDraftIsTask(entityId))
        return entityDraftTaskKeys().contains(key);
    return key == QLatin1String("content") || key == QLatin1String("title");
}

// The live entity's row: the task row or the stored document; null when unknown.
Json entityLiveRow(Store& store, const QString& entityId)
{
    const QString source = entityDraftSource(entityId);
    if (entityDraftIsTask(entityId)) {
        const std::optional<Json> row = standInTaskRow(store, source);
        return row ? *row : Json();
    }
    if (entityId.startsWith(QLatin1String("DOC_"))) {
        const std::optional<Json> row = documentRoutesRead(store, source);
        return row ? *row : Json();
    }
    return Json();
}

Json entityLiveValue(const Json& row, const std::string& key)
{
    const auto found = row.is_object() ? row.find(key) : row.end();
    return row.is_object() && found != row.end() ? *found : Json();
}

bool entityVisible(Store& store, const QString& entityId, const QString& userId)
{
    const QString source = entityDraftSource(entityId);
    if (entityDraftIsTask(entityId))
        return standInCanSeeTask(store, source, userId);
    if (entityId.startsWith(QLatin1String("DOC_")))
        return entityRoutesDocument(store, source, userId).has_value();
    return false;
}

// Changing an entity (its drafts, a version restored) needs the right to change it: a task's edit
// rule, so a view grant reads its drafts and history only.
bool entityWritable(Store& store, const QString& entityId, const QString& userId)
{
    if (entityDraftIsTask(entityId))
        return standInCanWriteTask(store, entityDraftSource(entityId), userId);
    return entityVisible(store, entityId, userId);
}

// Drafts of tasks and documents follow the entity's visibility.
bool entityDraftVisible(Store& store, const Json& draft, const QString& userId)
{
    return entityVisible(store, jsonString(draft, "entity_id"), userId);
}

// A new fingerprint for the draft as it now stands (base64: it holds "+" and "/").
void entityDraftStamp(Json& draft)
{
    const qint64 revision = draft.value("_revision", 0) + 1;
    draft["_revision"] = revision;
    const QByteArray seed = QByteArray::fromStdString(draft.value("id", std::string())) + '\n'
        + QByteArray::number(revision) + '\n' + QByteArray::fromStdString(draft["changes"].dump());
    draft["fingerprint"] = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toBase64().left(16).toStdString();
}

// The draft as answered: without the stand-in's own members.
Json entityDraftWire(const Json& draft)
{
    Json wire = Json::object();
    for (auto it = draft.begin(); it != draft.end(); ++it)
        if (!it.key().starts_with('_'))
            wire[it.key()] = it.value();
    return wire;
}

void entityDraftSave(Store& store, const Json& draft)
{
    Json all = entityDraftsAll(store);
    all[draft.value("id", std::string())] = draft;
    store.setMetaJson(kEntityDraftsMeta, all);
}

// Keeps the live value of each newly drafted field, to tell later changes on both sides.
void entityDraftKeepBase(Store& store, Json& draft, const Json& changes)
{
    const Json live = entityLiveRow(store, jsonString(draft, "entity_id"));
    if (!draft.contains("_base") || !draft["_base"].is_object())
        draft["_base"] = Json::object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (!draft["_base"].contains(it.key()))
            draft["_base"][it.key()] = entityLiveValue(live, it.key());
}

void entityDraftTell(ApiContext& context, const Json& draft, const QString& actorId)
{
    const Json data{{"entity_id", draft.value("entity_id", std::string())}, {"draft_id", draft.value("id", std::string())}};
    QStringList told{actorId};
    const QString author = jsonString(draft, "created_by");
    if (!author.isEmpty() && !told.contains(author))
        told.append(author);
    for (const QString& user : told)
        context.hub.publishInbox(user, QStringLiteral("entity_drafts.changed"), QStringLiteral("entities"), data);
}

Json entityVersions(Store& store, const QString& entityId)
{
    Json versions = store.metaJson(entityVersionsMeta(entityId), Json::array());
    return versions.is_array() ? versions : Json::array();
}

qint64 entityNextVersion(const Json& versions)
{
    qint64 next = 1;
    for (const Json& item : versions)
        if (item.contains("version_number") && item["version_number"].is_number_integer())
            next = std::max<qint64>(next, item["version_number"].get<qint64>() + 1);
    return next;
}

// The title and body of the live entity, as a version keeps them.
Json entitySnapshotOf(const QString& entityId, const Json& row)
{
    Json snapshot = Json::object();
    snapshot["title"] = entityLiveValue(row, "title");
    if (entityDraftIsTask(entityId)) {
        for (const char* key : kEntityTaskVersionKeys)
            if (std::string_view(key) != "title")
                snapshot[key] = entityLiveValue(row, key);
    } else {
        snapshot["content"] = entityLiveValue(row, "content");
    }
    return snapshot;
}

void entitySaveVersion(Store& store, const QString& entityId, const Json& row, const QString& changeType,
                       const Json& summary, const QString& actorId)
{
    Json versions = entityVersions(store, entityId);
    Json item{{"id", toStd(newUuid())},
              {"type", "version"},
              {"change_type", toStd(changeType)},
              {"version_number", entityNextVersion(versions)},
              {"change_summary", summary},
              {"snapshot", entitySnapshotOf(entityId, row)},
              {"timestamp", toStd(isoFromMicros(nowMicros()))},
              {"changed_by", toStd(actorId)}};
    versions.push_back(std::move(item));
    store.setMetaJson(entityVersionsMeta(entityId), versions);
}

// Writes `fields` to the live entity as its own write would; false for an unknown entity.
bool entityApply(ApiContext& context, const QString& entityId, const Json& fields, const QString& actorId)
{
    Store& store = context.store;
    const Json before = entityLiveRow(store, entityId);
    if (!before.is_object())
        return false;
    Json after = before;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        after[it.key()] = it.value();
    if (entityDraftIsTask(entityId)) {
        standInSaveTaskChange(context, before, std::move(after), actorId);
        return true;
    }
    if (after.contains("content") && after["content"].is_string()) {
        const QString text = fromStd(after["content"].get<std::string>());
        after["content_sha256"] = toStd(documentRoutesContentHash(text));
        after["character_count"] = text.size();
    }
    after["updated_at"] = toStd(isoFromMicros(nowMicros()));
    documentRoutesWrite(store, after);
    documentRoutesPublishChanged(context, after, QStringLiteral("updated"));
    return true;
}

HttpResponse entityDraftNotFound()
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Draft not found"), Json::object());
}

HttpResponse entityDraftAnswer(const Json& draft)
{
    return HttpResponse::json(200, Json{{"data", Json{{"draft", entityDraftWire(draft)}}}});
}

} // namespace

void standInPutEntityDraft(Store& store, Json draft)
{
    const QString entityId = jsonString(draft, "entity_id");
    if (!draft.contains("state"))
        draft["state"] = "draft";
    for (const char* key : {"changes", "snapshot"})
        if (!draft.contains(key) || !draft[key].is_object())
            draft[key] = Json::object();
    if (!draft.contains("room_id"))
        draft["room_id"] = "";
    if (!draft.contains("kind"))
        draft["kind"] = entityDraftIsTask(entityId) ? "task" : "document";
    if (!draft.contains("source_id"))
        draft["source_id"] = toStd(entityDraftSource(entityId));
    if (!draft.contains("audience"))
        draft["audience"] = "internal";
    if (!draft.contains("created_at"))
        draft["created_at"] = toStd(isoFromMicros(nowMicros()));
    entityDraftKeepBase(store, draft, draft["changes"]);
    entityDraftStamp(draft);
    entityDraftSave(store, draft);
}

Json standInEntityDraft(Store& store, const QString& draftId)
{
    const Json all = entityDraftsAll(store);
    const auto found = all.find(draftId.toStdString());
    return found == all.end() ? Json() : entityDraftWire(*found);
}

void standInRecordEntityVersion(Store& store, const QString& entityId, Json item)
{
    Json versions = entityVersions(store, entityId);
    if (!item.contains("id"))
        item["id"] = toStd(newUuid());
    if (!item.contains("timestamp"))
        item["timestamp"] = toStd(isoFromMicros(nowMicros()));
    versions.push_back(std::move(item));
    store.setMetaJson(entityVersionsMeta(entityId), versions);
}

void standInRecordTaskSave(Store& store, const Json& before, const Json& after, const QString& actorId)
{
    bool changed = false;
    for (const char* key : kEntityTaskVersionKeys)
        changed = changed || entityLiveValue(before, key) != entityLiveValue(after, key);
    if (!changed)
        return;
    entitySaveVersion(store, QStringLiteral("TASK_") + jsonString(after, "id"), after, QStringLiteral("edit"), Json(),
                      actorId);
}

void registerEntityDraftRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    router.add("GET", QStringLiteral("/api/entities/drafts"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::string entityId = request.queryValue(QStringLiteral("entity_id")).toStdString();
        Json drafts = Json::array();
        const Json all = entityDraftsAll(store);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->value("entity_id", std::string()) == entityId && it->value("state", std::string()) == "draft"
                && entityDraftVisible(store, *it, user.userId))
                drafts.push_back(entityDraftWire(*it));
        }
        return HttpResponse::json(200, Json{{"data", Json{{"drafts", std::move(drafts)}}}});
    }));

    // The draft of the path's id when the user may see it.
    auto visibleDraft = [&store](const HttpRequest& request, const AuthContext& user) -> std::optional<Json> {
        const Json all = entityDraftsAll(store);
        const auto found = all.find(request.params.value(QStringLiteral("id")).toStdString());
        if (found == all.end() || !found->is_object() || !entityDraftVisible(store, *found, user.userId))
            return std::nullopt;
        return *found;
    };
    // The draft when the user may also change its entity.
    auto writableDraft = [&store, visibleDraft](const HttpRequest& request, const AuthContext& user) -> std::optional<Json> {
        std::optional<Json> draft = visibleDraft(request, user);
        if (draft && !entityWritable(store, jsonString(*draft, "entity_id"), user.userId))
            return std::nullopt;
        return draft;
    };
    auto closed = [] {
        return HttpResponse::errorForm(409, QStringLiteral("draft_closed"),
                                       QStringLiteral("This draft was already filed or discarded"), Json::object());
    };

    router.add("PATCH", QStringLiteral("/api/entities/drafts/{id}"),
               withBearer(context, [&context, &store, writableDraft, closed](const HttpRequest& request,
                                                                            const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> draft = writableDraft(request, user);
        if (!draft)
            return entityDraftNotFound();
        if (draft->value("state", std::string()) != "draft")
            return closed();
        const auto changes = body->find("changes");
        if (changes == body->end() || !changes->is_object())
            return HttpResponse::errorForm(422, QStringLiteral("invalid_changes"), QStringLiteral("changes must be an object"),
                                           Json::object());
        const QString entityId = jsonString(*draft, "entity_id");
        for (auto it = changes->begin(); it != changes->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!entityDraftKeyAllowed(entityId, key))
                return HttpResponse::errorForm(422, QStringLiteral("invalid_changes"),
                                               key + QStringLiteral(" can't be drafted"), Json{{"field", it.key()}});
        }
        entityDraftKeepBase(store, *draft, *changes);
        for (auto it = changes->begin(); it != changes->end(); ++it) {
            (*draft)["changes"][it.key()] = it.value();
            (*draft)["snapshot"][it.key()] = it.value();
        }
        entityDraftStamp(*draft);
        entityDraftSave(store, *draft);
        entityDraftTell(context, *draft, user.userId);
        return entityDraftAnswer(*draft);
    }));

    router.add("POST", QStringLiteral("/api/entities/drafts/{id}/discard"),
               withBearer(context, [&context, &store, writableDraft, closed](const HttpRequest& request,
                                                                            const AuthContext& user) {
        std::optional<Json> draft = writableDraft(request, user);
        if (!draft)
            return entityDraftNotFound();
        if (draft->value("state", std::string()) != "draft")
            return closed();
        (*draft)["state"] = "discarded";
        entityDraftSave(store, *draft);
        entityDraftTell(context, *draft, user.userId);
        return entityDraftAnswer(*draft);
    }));

    router.add("POST", QStringLiteral("/api/entities/drafts/{id}/restore"),
               withBearer(context, [&context, &store, writableDraft](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> draft = writableDraft(request, user);
        if (!draft)
            return entityDraftNotFound();
        if (draft->value("state", std::string()) != "discarded")
            return HttpResponse::errorForm(409, QStringLiteral("draft_not_discarded"),
                                           QStringLiteral("Only a discarded draft can be restored"), Json::object());
        (*draft)["state"] = "draft";
        entityDraftStamp(*draft);
        entityDraftSave(store, *draft);
        entityDraftTell(context, *draft, user.userId);
        return entityDraftAnswer(*draft);
    }));

    router.add("POST", QStringLiteral("/api/entities/drafts/{id}/publish"),
               withBearer(context, [&context, &store, writableDraft, closed](const HttpRequest& request,
                                                                            const AuthContext& user) {
        std::optional<Json> draft = writableDraft(request, user);
        if (!draft)
            return entityDraftNotFound();
        if (draft->value("state", std::string()) != "draft")
            return closed();
        if (request.hasQueryValue(QStringLiteral("fingerprint"))
            && request.queryValue(QStringLiteral("fingerprint")) != jsonString(*draft, "fingerprint"))
            return HttpResponse::errorForm(409, QStringLiteral("draft_changed"),
                                           QStringLiteral("The draft changed since this version"), Json::object());
        const QString entityId = jsonString(*draft, "entity_id");
        const Json live = entityLiveRow(store, entityId);
        if (!live.is_object())
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("The entity is gone"),
                                           Json::object());
        const Json& changes = (*draft)["changes"];
        const Json base = draft->contains("_base") ? (*draft)["_base"] : Json::object();
        Json conflicts = Json::array();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            const auto kept = base.find(it.key());
            const Json now = entityLiveValue(live, it.key());
            if (kept != base.end() && now != *kept && now != it.value())
                conflicts.push_back(it.key());
        }
        if (!conflicts.empty())
            return HttpResponse::errorForm(409, QStringLiteral("draft_conflict"),
                                           QStringLiteral("Some fields changed on both sides"),
                                           Json{{"fields", std::move(conflicts)}});
        entityApply(context, entityId, changes, user.userId);
        const Json summary = draft->contains("summary") ? (*draft)["summary"] : Json();
        entitySaveVersion(store, entityId, entityLiveRow(store, entityId), QStringLiteral("edit"), summary, user.userId);
        (*draft)["state"] = "filed";
        entityDraftSave(store, *draft);
        entityDraftTell(context, *draft, user.userId);
        return entityDraftAnswer(*draft);
    }));

    router.add("GET", QStringLiteral("/api/v1/entities/{id}/history"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString entityId = request.params.value(QStringLiteral("id"));
        if (!entityVisible(store, entityId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Entity not found"));
        bool ok = false;
        const int limit = request.queryValue(QStringLiteral("limit")).toInt(&ok);
        const Json versions = entityVersions(store, entityId);
        Json timeline = Json::array();
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            if (ok && limit > 0 && int(timeline.size()) >= limit)
                break;
            timeline.push_back(*it);
        }
        return HttpResponse::json(200, Json{{"timeline", std::move(timeline)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/entities/{id}/restore-version"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString entityId = request.params.value(QStringLiteral("id"));
        if (!entityVisible(store, entityId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Entity not found"));
        if (!entityWritable(store, entityId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("You can't change this"));
        bool ok = false;
        const qint64 number = request.queryValue(QStringLiteral("version_number")).toLongLong(&ok);
        const Json versions = entityVersions(store, entityId);
        const auto found = std::find_if(versions.begin(), versions.end(), [number](const Json& item) {
            return item.value("type", std::string("version")) == "version" && item.contains("version_number")
                && item["version_number"].is_number() && item["version_number"].get<qint64>() == number;
        });
        if (!ok || found == versions.end())
            return HttpResponse::detailText(404, QStringLiteral("Version not found"));
        Json fields = Json::object();
        const Json snapshot = found->value("snapshot", Json::object());
        for (const char* key : {"title", "description", "quest_document", "content"})
            if (snapshot.contains(key) && !snapshot[key].is_null())
                fields[key] = snapshot[key];
        if (!entityApply(context, entityId, fields, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Entity not found"));
        entitySaveVersion(store, entityId, entityLiveRow(store, entityId), QStringLiteral("restore"),
                          Json("Restored version " + std::to_string(number)), user.userId);
        return HttpResponse::json(200, Json{{"data", Json{{"restored_version", number}}}});
    }));
}

} // namespace tolvik::devbackend
