// The document routes a page's life goes through after it is made:
//   PATCH /api/v1/documents/{id}   {"title","content","is_pinned","base_content_sha256"}: the saved row;
//                                  409 {"error":{"code":"document_modified","details":{"updated_at",
//                                  "content_sha256"}}} when the base is not the stored content's hash
//   GET  /api/v1/documents/{id}/access    {"data":{"can_read","can_edit","can_manage"}} by the read and write
//                                  rules (a live grant reads; "edit" and up edit); 403 to one who may not read it
//   GET  /api/v1/documents/{id}/file-url  {"url","expires_in"}: a freshly signed address of the file
//   POST /api/v1/documents/{id}/opened    records the opening (the "accessed" order of the list)
//   POST /api/v1/documents/{id}/trash     204; 404 when unknown
//   POST /api/v1/documents/{id}/restore   {"data":{"document","was_trashed"}}
//   POST /api/v1/documents/{id}/duplicate {"data": the copy in the same team}
//   POST /api/v1/documents/{id}/save-copy {"team_id"}: {"data":{"already_saved","doc"}}, one copy per user and team,
//                                  of a document the caller may read
//   POST /api/v1/documents/{id}/follow    {"data":{"room_id"}} (null until the page has a discussion room)
//   POST /api/v1/documents/{id}/unfollow  {"data":{}}
//   GET  /api/v1/documents/{id}/raw-transcript  the content as a file, named, never truncated here
// Every change publishes "documents.changed" to the page's readers with the row's summary.
#include "api_context.h"
#include "document_records.h"
#include "json_util.h"
#include "storage_links.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

enum class DocumentWriteNeed { read, write };

// The row when the caller may read it (and for a write, change it); else the refusal to answer:
// 404 to one who may not read it, as for a missing page, 403 to a reader who may not change it.
std::optional<Json> documentWriteRow(Store& store, const HttpRequest& request, const AuthContext& user,
                                     HttpResponse* refusal, DocumentWriteNeed need = DocumentWriteNeed::read)
{
    std::optional<Json> document = documentRoutesRead(store, request.params.value(QStringLiteral("id")));
    if (!document || !documentRoutesCanRead(store, *document, user.userId)) {
        *refusal = HttpResponse::detailText(404, QStringLiteral("Document not found"));
        return std::nullopt;
    }
    if (need == DocumentWriteNeed::write && !documentRoutesCanWrite(store, *document, user.userId)) {
        *refusal = HttpResponse::detailText(403, QStringLiteral("Not allowed to edit this document"));
        return std::nullopt;
    }
    return document;
}

// A new page copied from `source` into `teamId` for `userId`.
Json documentWriteCopy(ApiContext& context, const Json& source, const QString& teamId, const QString& userId,
                       const QString& title)
{
    Json copy = source;
    const QString id = newUuid();
    const std::string now = toStd(isoFromMicros(nowMicros()));
    copy["id"] = toStd(id);
    copy["title"] = toStd(title);
    copy["team_id"] = toStd(teamId);
    copy["created_by"] = toStd(userId);
    copy["user_id"] = toStd(userId);
    copy["created_at"] = now;
    copy["updated_at"] = now;
    copy["source_document_id"] = source["id"];
    copy.erase("deleted_at");
    copy.erase("last_accessed");
    context.store.transaction([&] {
        documentRoutesWrite(context.store, copy);
        documentRoutesIndex(context.store, teamId, id);
        context.store.putShareResource({QStringLiteral("document"), id, userId, teamId, title, {}, {}, {}, {}, false});
    });
    documentRoutesPublishChanged(context, copy, QStringLiteral("created"));
    return copy;
}

QString documentWriteFollowersKey(const QString& id)
{
    return QStringLiteral("document_followers:") + id;
}

// A follower's seat in the document's discussion: "inbox" while following, "updates" after.
void documentWritePlaceSeat(Store& store, const std::optional<QString>& roomId, const QString& userId, const char* section)
{
    if (!roomId || !store.room(*roomId) || !store.isParticipant(*roomId, userId))
        return;
    Json seat = store.roomSeat(*roomId, userId);
    seat["list_section"] = section;
    store.setRoomSeat(*roomId, userId, seat, nowMicros());
}

} // namespace

void registerDocumentWriteRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("PATCH", QStringLiteral("/api/v1/documents/{id}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> document = documentWriteRow(store, request, user, &refusal, DocumentWriteNeed::write);
        if (!document)
            return refusal;
        for (const auto& [key, value] : body->items()) {
            if (key != "title" && key != "content" && key != "is_pinned" && key != "base_content_sha256")
                return HttpResponse::fieldIssue(422, QString::fromStdString(key), QStringLiteral("Not editable"),
                                                QStringLiteral("extra_forbidden"));
        }
        if (const auto content = body->find("content"); content != body->end()) {
            if (!content->is_string())
                return HttpResponse::fieldIssue(422, QStringLiteral("content"), QStringLiteral("Must be text"),
                                                QStringLiteral("string_type"));
            const auto base = body->find("base_content_sha256");
            const QString stored = jsonString(*document, "content_sha256");
            // A row stored without a hash (an older seed, an import) takes the first edit and keeps
            // that edit's hash from then on.
            if (base != body->end() && base->is_string() && !stored.isEmpty()
                && fromStd(base->get<std::string>()) != stored)
                return HttpResponse::errorForm(409, QStringLiteral("document_modified"),
                                               QStringLiteral("The document changed since this edit began"),
                                               Json{{"updated_at", (*document)["updated_at"]},
                                                    {"content_sha256", toStd(stored)}});
            const QString text = fromStd(content->get<std::string>());
            (*document)["content"] = toStd(text);
            (*document)["content_sha256"] = toStd(documentRoutesContentHash(text));
            (*document)["character_count"] = text.size();
        }
        if (const auto title = body->find("title"); title != body->end() && title->is_string())
            (*document)["title"] = *title;
        if (const auto pinned = body->find("is_pinned"); pinned != body->end() && pinned->is_boolean())
            (*document)["is_pinned"] = *pinned;
        (*document)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        documentRoutesWrite(store, *document);
        documentRoutesPublishChanged(context, *document, QStringLiteral("updated"), user.userId);
        return HttpResponse::json(200, Json{{"data", *document}});
    }));

    router.add("GET", QStringLiteral("/api/v1/documents/{id}/access"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::optional<Json> document = documentRoutesRead(store, request.params.value(QStringLiteral("id")));
        if (!document)
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        if (!documentRoutesCanRead(store, *document, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not allowed to read this document"));
        const bool manages = jsonString(*document, "created_by") == user.userId
                             || documentRoutesGrant(store, *document, user.userId) == QLatin1String("manage");
        return HttpResponse::json(200, Json{{"data", {{"can_read", true},
                                                      {"can_edit", documentRoutesCanWrite(store, *document, user.userId)},
                                                      {"can_manage", manages}}}});
    }));

    router.add("GET", QStringLiteral("/api/v1/documents/{id}/file-url"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> document = documentWriteRow(store, request, user, &refusal);
        if (!document)
            return refusal;
        const QString stored = jsonString(*document, "file_url");
        if (stored.isEmpty())
            return HttpResponse::detailText(404, QStringLiteral("This document has no file"));
        // A stored object gets a signed read of its own; an outside address is handed back as it is.
        const QString base = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
        const QString object = storageMessageObjectPath(stored);
        const QString url = !object.isEmpty() ? base + storageSignedFileLink(context, QStringLiteral("documents"), object, 3600)
                                              : stored;
        return HttpResponse::json(200, Json{{"url", toStd(url)}, {"expires_in", 3600}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/opened"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        std::optional<Json> document = documentWriteRow(store, request, user, &refusal);
        if (!document)
            return refusal;
        (*document)["last_accessed"] = toStd(isoFromMicros(nowMicros()));
        documentRoutesWrite(store, *document);
        return HttpResponse::json(200, Json{{"data", Json::object()}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/trash"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        std::optional<Json> document = documentWriteRow(store, request, user, &refusal, DocumentWriteNeed::write);
        if (!document)
            return refusal;
        (*document)["deleted_at"] = toStd(isoFromMicros(nowMicros()));
        documentRoutesWrite(store, *document);
        documentRoutesPublishChanged(context, *document, QStringLiteral("trashed"));
        return HttpResponse::noContent();
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/restore"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        std::optional<Json> document = documentWriteRow(store, request, user, &refusal, DocumentWriteNeed::write);
        if (!document)
            return refusal;
        const bool wasTrashed = document->contains("deleted_at") && !(*document)["deleted_at"].is_null();
        document->erase("deleted_at");
        documentRoutesWrite(store, *document);
        if (wasTrashed)
            documentRoutesPublishChanged(context, *document, QStringLiteral("restored"));
        return HttpResponse::json(200, Json{{"data", {{"document", *document}, {"was_trashed", wasTrashed}}}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/duplicate"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> document = documentWriteRow(store, request, user, &refusal);
        if (!document)
            return refusal;
        // The copy lands in the page's own team: a grantee from outside it saves a copy instead.
        if (!documentRoutesMember(store, jsonString(*document, "team_id"), user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const Json copy = documentWriteCopy(context, *document, jsonString(*document, "team_id"), user.userId,
                                            jsonString(*document, "title") + QStringLiteral(" (copy)"));
        return HttpResponse::json(200, Json{{"data", copy}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/save-copy"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (teamId.isEmpty() || !documentRoutesMember(store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> document = documentRoutesRead(store, id);
        // Only what the caller may read is copied.
        if (!document || !documentRoutesCanRead(store, *document, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        for (const Json& listed : documentRoutesOfTeam(store, teamId)) {
            if (jsonString(listed, "source_document_id") == id && jsonString(listed, "created_by") == user.userId)
                return HttpResponse::json(200, Json{{"data", {{"already_saved", true}, {"doc", listed}}}});
        }
        const Json copy = documentWriteCopy(context, *document, teamId, user.userId, jsonString(*document, "title"));
        return HttpResponse::json(200, Json{{"data", {{"already_saved", false}, {"doc", copy}}}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/follow"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> document = documentWriteRow(store, request, user, &refusal);
        if (!document)
            return refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<QString> text = store.meta(documentWriteFollowersKey(id));
        std::optional<Json> followers = text ? parseJson(text->toUtf8()) : std::nullopt;
        if (!followers || !followers->is_array())
            followers = Json::array();
        if (std::find(followers->begin(), followers->end(), Json(toStd(user.userId))) == followers->end())
            followers->push_back(toStd(user.userId));
        store.setMeta(documentWriteFollowersKey(id), QString::fromUtf8(dumpJson(*followers)));
        const std::optional<QString> room = store.meta(QStringLiteral("document_room:") + id);
        if (room && store.room(*room) && !store.isParticipant(*room, user.userId))
            store.addParticipant(*room, user.userId, QStringLiteral("member"), nowMicros());
        documentWritePlaceSeat(store, room, user.userId, "inbox");
        return HttpResponse::json(200, Json{{"data", {{"room_id", room ? Json(toStd(*room)) : Json()}}}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/unfollow"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> document = documentWriteRow(store, request, user, &refusal);
        if (!document)
            return refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<QString> text = store.meta(documentWriteFollowersKey(id));
        std::optional<Json> followers = text ? parseJson(text->toUtf8()) : std::nullopt;
        Json kept = Json::array();
        if (followers && followers->is_array()) {
            for (const Json& follower : *followers) {
                if (follower != Json(toStd(user.userId)))
                    kept.push_back(follower);
            }
        }
        store.setMeta(documentWriteFollowersKey(id), QString::fromUtf8(dumpJson(kept)));
        // The discussion moves to Updates on the server too, so a later read of the room list
        // does not put it back in the inbox.
        documentWritePlaceSeat(store, store.meta(QStringLiteral("document_room:") + id), user.userId, "updates");
        return HttpResponse::json(200, Json{{"data", Json::object()}});
    }));

    router.add("GET", QStringLiteral("/api/v1/documents/{id}/raw-transcript"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> document = documentWriteRow(store, request, user, &refusal);
        if (!document)
            return refusal;
        HttpResponse answer = HttpResponse::bytes(200, jsonString(*document, "content").toUtf8(), "application/x-ndjson");
        answer.addHeader("Content-Disposition",
                         "attachment; filename=\"" + storageUploadSafeName(jsonString(*document, "title")).toUtf8()
                             + ".jsonl\"");
        answer.addHeader("X-Tolvik-Truncated", "false");
        return answer;
    }));
}

} // namespace tolvik::devbackend
