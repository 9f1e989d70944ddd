// The least of the documents API the workspace pages use:
//   POST /api/v1/documents/      {"title","content","team_id"} -> the created document (201);
//                                with "type" "imported" also "file_url", "file_name", "file_size",
//                                "mime_type", "source_room_id"
//   GET  /api/v1/documents/{id}  the document (404 unless the caller may read it)
//   POST /api/v1/documents/by-ids {"document_ids"}: {"items": the documents of those ids the
//                                caller may read, in the asked order}
//   POST /api/v1/documents/{id}/room  {"room_id"}: the document's discussion room, made with
//                                the caller on first use; later members of its team join it
// Documents are kept in the meta table, one JSON record per id.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "document_records.h"
#include "documents/share_reach.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QUuid>

namespace tolvik::devbackend {

namespace {

QString documentRoutesKey(const QString& id)
{
    return QStringLiteral("document:") + id;
}

} // namespace

std::optional<Json> documentRoutesRead(Store& store, const QString& id)
{
    const std::optional<QString> text = store.meta(documentRoutesKey(id));
    std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
    if (!document || !document->is_object())
        return std::nullopt;
    return document;
}

void documentRoutesWrite(Store& store, const Json& document)
{
    store.setMeta(documentRoutesKey(jsonString(document, "id")), QString::fromUtf8(dumpJson(document)));
}

QString documentRoutesContentHash(const QString& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void documentRoutesPublishChanged(ApiContext& context, const Json& document, const QString& change,
                                  const QString& actorId)
{
    // Its owner, its team unless the page is private, and the people it is shared with.
    QStringList people;
    const auto add = [&people](const QString& id) {
        if (!id.isEmpty() && !people.contains(id))
            people << id;
    };
    add(jsonString(document, "user_id"));
    add(jsonString(document, "created_by"));
    if (jsonString(document, "visibility") != QLatin1String("private")) {
        for (const auto& member : context.store.teamMembers(jsonString(document, "team_id")))
            add(member.first);
    }
    for (const QString& grantee : standInGrantees(context.store, QStringLiteral("document"), jsonString(document, "id")))
        add(grantee);
    documentRoutesPublishChangedTo(context, document, change, actorId, people);
}

void documentRoutesPublishChangedTo(ApiContext& context, const Json& document, const QString& change,
                                    const QString& actorId, const QStringList& people)
{
    // The row's changed columns, as a client lays them over its copy.
    Json summary = Json::object();
    for (const char* key : {"updated_at", "title", "status", "visibility", "category", "team_id", "kind", "label",
                            "lifecycle", "is_pinned"}) {
        if (const auto value = document.find(key); value != document.end())
            summary[key] = *value;
    }
    Json event = Json::object();
    event["document_id"] = document.value("id", std::string());
    event["action"] = toStd(change);
    event["team_id"] = document.contains("team_id") ? document["team_id"] : Json();
    event["updated_at"] = document.contains("updated_at") ? document["updated_at"] : Json();
    event["actor_id"] = actorId.isEmpty() ? Json() : Json(toStd(actorId));
    event["doc"] = std::move(summary);
    // A change of the library's shape also tells the library to reload.
    const bool shape = change == QLatin1String("created") || change == QLatin1String("deleted")
                       || change == QLatin1String("trashed") || change == QLatin1String("restored")
                       || change == QLatin1String("access_changed");
    for (const QString& person : people) {
        context.hub.publishInbox(person, QStringLiteral("documents.changed"), QStringLiteral("documents"), event);
        if (shape)
            context.hub.publishInbox(person, QStringLiteral("library.changed"), QStringLiteral("library"),
                                     Json{{"workspace_id", event["team_id"]}});
    }
}

bool documentRoutesMember(Store& store, const QString& teamId, const QString& userId)
{
    return store.isTeamMember(teamId, userId);
}

namespace {

// The page's own people: its owner, and for a page kept for its team, the team's members.
bool documentRoutesOwnPeople(Store& store, const Json& document, const QString& userId)
{
    if (!document.is_object() || userId.isEmpty())
        return false;
    if (jsonString(document, "created_by") == userId || jsonString(document, "user_id") == userId)
        return true;
    // Another member's private page is theirs alone, by every read as by the library's lists.
    return jsonString(document, "visibility") != QLatin1String("private")
           && documentRoutesMember(store, jsonString(document, "team_id"), userId);
}

} // namespace

QString documentRoutesGrant(Store& store, const Json& document, const QString& userId)
{
    if (!document.is_object())
        return QString();
    return standInHeldGrant(store, QStringLiteral("document"), jsonString(document, "id"), userId);
}

bool documentRoutesCanRead(Store& store, const Json& document, const QString& userId)
{
    return documentRoutesOwnPeople(store, document, userId) || !documentRoutesGrant(store, document, userId).isEmpty();
}

bool documentRoutesCanWrite(Store& store, const Json& document, const QString& userId)
{
    if (documentRoutesOwnPeople(store, document, userId))
        return true;
    const QString grant = documentRoutesGrant(store, document, userId);
    return grant == QLatin1String("edit") || grant == QLatin1String("manage");
}

// Newest first.
void documentRoutesIndex(Store& store, const QString& teamId, const QString& id)
{
    const QString key = QStringLiteral("documents:team:") + teamId;
    const std::optional<QString> text = store.meta(key);
    std::optional<Json> ids = text ? parseJson(text->toUtf8()) : std::nullopt;
    if (!ids || !ids->is_array())
        ids = Json::array();
    ids->insert(ids->begin(), toStd(id));
    store.setMeta(key, QString::fromUtf8(dumpJson(*ids)));
}

QList<Json> documentRoutesOfTeam(Store& store, const QString& teamId)
{
    QList<Json> documents;
    const std::optional<QString> text = store.meta(QStringLiteral("documents:team:") + teamId);
    const std::optional<Json> ids = text ? parseJson(text->toUtf8()) : std::nullopt;
    if (!ids || !ids->is_array())
        return documents;
    for (const Json& id : *ids) {
        if (!id.is_string())
            continue;
        const std::optional<QString> row = store.meta(documentRoutesKey(fromStd(id.get<std::string>())));
        const std::optional<Json> document = row ? parseJson(row->toUtf8()) : std::nullopt;
        if (document && document->is_object())
            documents.append(*document);
    }
    return documents;
}

void registerDocumentWriteRoutes(Router& router, ApiContext& context);

void registerDocumentRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("POST", QStringLiteral("/api/v1/documents/"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (teamId.isEmpty() || !documentRoutesMember(store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
        const QString type = jsonString(*body, "type");
        const bool imported = type == QLatin1String("imported");
        const bool linked = type == QLatin1String("linked");
        // A client-made id makes a repeated create answer the page it already made.
        QString id = jsonString(*body, "id");
        if (!id.isEmpty()) {
            if (QUuid::fromString(id).isNull())
                return HttpResponse::detailText(422, QStringLiteral("id must be a UUID"));
            if (const std::optional<Json> known = documentRoutesRead(store, id)) {
                if (jsonString(*known, "created_by") != user.userId)
                    return HttpResponse::errorForm(409, QStringLiteral("conflict"), QStringLiteral("id is taken"), Json());
                return HttpResponse::json(200, *known);
            }
        } else {
            id = newUuid();
        }
        if (linked && jsonString(*body, "external_url").isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("A linked document needs an external_url"));
        const QString title = (imported && jsonString(*body, "title").trimmed().isEmpty() ? jsonString(*body, "file_name")
                                                                                          : jsonString(*body, "title"))
                                  .trimmed();
        // A page may start untitled (its title is typed on its page); an import is named by its file.
        if (imported && title.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("A title is required"));
        if (imported && jsonString(*body, "file_url").isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("An imported document needs a file_url"));
        const QString content = jsonString(*body, "content");
        const std::string now = toStd(isoFromMicros(nowMicros()));
        Json document{{"id", toStd(id)},
                      {"title", toStd(title)},
                      {"content", toStd(content)},
                      {"type", imported ? "imported" : linked ? "linked" : "markdown"},
                      {"team_id", toStd(teamId)},
                      {"created_by", toStd(user.userId)},
                      {"user_id", toStd(user.userId)},
                      {"created_at", now},
                      {"updated_at", now},
                      {"character_count", content.size()},
                      {"content_sha256", toStd(documentRoutesContentHash(content))}};
        for (const char* key : {"external_url", "parent_id", "kind", "role", "lifecycle"}) {
            const auto value = body->find(key);
            if (value != body->end() && value->is_string())
                document[key] = *value;
        }
        if (imported) {
            for (const char* key : {"file_url", "file_name", "file_size", "mime_type", "source_room_id"}) {
                const auto value = body->find(key);
                if (value != body->end() && !value->is_null())
                    document[key] = *value;
            }
        }
        store.transaction([&] {
            store.setMeta(documentRoutesKey(id), QString::fromUtf8(dumpJson(document)));
            documentRoutesIndex(store, teamId, id);
            // Shareable from the start, as its owner's page in its team.
            store.putShareResource({QStringLiteral("document"), id, user.userId, teamId, title, {}, {}, {}, {}, false});
        });
        documentRoutesPublishChanged(context, document, QStringLiteral("created"));
        return HttpResponse::json(201, document);
    }));

    registerDocumentWriteRoutes(router, context);

    router.add("GET", QStringLiteral("/api/v1/documents/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::optional<QString> text = store.meta(documentRoutesKey(request.params.value(QStringLiteral("id"))));
        const std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
        if (!document || !documentRoutesCanRead(store, *document, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        return HttpResponse::json(200, *document);
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/by-ids"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto asked = body->find("document_ids");
        if (asked == body->end() || !asked->is_array())
            return HttpResponse::detailText(422, QStringLiteral("document_ids must be a list"));
        Json items = Json::array();
        for (const Json& id : *asked) {
            if (!id.is_string())
                continue;
            const std::optional<QString> text = store.meta(documentRoutesKey(fromStd(id.get<std::string>())));
            const std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
            if (document && documentRoutesCanRead(store, *document, user.userId))
                items.push_back(*document);
        }
        return HttpResponse::json(200, Json{{"items", std::move(items)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/room"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<QString> text = store.meta(documentRoutesKey(id));
        const std::optional<Json> document = text ? parseJson(text->toUtf8()) : std::nullopt;
        const QString teamId = document && document->is_object() ? jsonString(*document, "team_id") : QString();
        if (teamId.isEmpty() || !documentRoutesMember(store, teamId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        const QString key = QStringLiteral("document_room:") + id;
        if (const std::optional<QString> known = store.meta(key); known && store.room(*known)) {
            if (!store.isParticipant(*known, user.userId))
                store.addParticipant(*known, user.userId, QStringLiteral("member"), nowMicros());
            return HttpResponse::json(200, Json{{"room_id", toStd(*known)}});
        }
        const RoomRecord room = context.chat.createRoom(QStringLiteral("group"), jsonString(*document, "title"), teamId,
                                                        user.userId, {user.userId});
        Json extras = store.roomExtras(room.id);
        extras["document_id"] = toStd(id);
        store.setRoomExtras(room.id, extras);
        store.setMeta(key, room.id);
        return HttpResponse::json(200, Json{{"room_id", toStd(room.id)}});
    }));
}

} // namespace tolvik::devbackend
