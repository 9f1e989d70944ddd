// Comment threads of documents, each with a chat room of its own under the document's room:
//   GET    /api/v1/documents/{id}/comments?limit=&cursor=   {"data": [...], "next_cursor": "" at the end}
//   POST   /api/v1/documents/{id}/comments   {"body","anchor","anchor_text","message_id","mentions",
//          "entity_mentions"} + "Idempotency-Key" -> {"data": thread} (201; a repeated key answers
//          the thread it made, 200)
//   PATCH  /api/v1/documents/{id}/comments/{thread}   {"resolved"} -> {"data": thread}
//   DELETE /api/v1/documents/{id}/comments/{thread}   204
// Only members of the document's team reach them (404 otherwise). Every change publishes
// "doc.comment_thread" on "doc:<id>:comments".
#include "api_context.h"
#include "chat/chat_service.h"
#include "document_records.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUuid>

namespace tolvik::devbackend {

namespace {

constexpr int kCommentPageMax = 200;

QString commentsKey(const QString& documentId)
{
    return QStringLiteral("doc_comments:") + documentId;
}

QString commentKeyKey(const QString& documentId, const QString& userId, const QString& key)
{
    return QStringLiteral("doc_comment_key:") + documentId + QLatin1Char(':') + userId + QLatin1Char(':') + key;
}

// The document when the user may read it.
std::optional<Json> commentsDocument(Store& store, const QString& id, const QString& userId)
{
    const std::optional<Json> document = documentRoutesRead(store, id);
    if (!document || !documentRoutesCanRead(store, *document, userId))
        return std::nullopt;
    return document;
}

// The document's discussion room, made on first use (as POST .../room does), with the user in it.
QString commentsDocumentRoom(ApiContext& context, const Json& document, const QString& userId)
{
    Store& store = context.store;
    const QString id = jsonString(document, "id");
    const QString key = QStringLiteral("document_room:") + id;
    if (const std::optional<QString> known = store.meta(key); known && store.room(*known)) {
        if (!store.isParticipant(*known, userId))
            store.addParticipant(*known, userId, QStringLiteral("member"), nowMicros());
        return *known;
    }
    const RoomRecord room = context.chat.createRoom(QStringLiteral("group"), jsonString(document, "title"),
                                                    jsonString(document, "team_id"), userId, {userId});
    Json extras = store.roomExtras(room.id);
    extras["document_id"] = toStd(id);
    store.setRoomExtras(room.id, extras);
    store.setMeta(key, room.id);
    return room.id;
}

// A thread room under the document's room: its members, one level down.
QString commentsThreadRoom(ApiContext& context, const QString& parentId, const QString& name, const QString& userId)
{
    Store& store = context.store;
    QStringList members = store.participants(parentId);
    if (!members.contains(userId))
        members << userId;
    const auto parent = store.room(parentId);
    const RoomRecord room =
        context.chat.createRoom(QStringLiteral("group"), name, parent ? parent->teamId : QString(), userId, members);
    Json extras = store.roomExtras(room.id);
    extras["parent_room_id"] = toStd(parentId);
    extras["root_room_id"] = toStd(parentId);
    extras["thread_depth"] = 1;
    extras["inherits_membership"] = true;
    store.setRoomExtras(room.id, extras);
    return room.id;
}

Json commentsThreadAnswer(ApiContext& context, Json thread)
{
    const QString resolver = jsonString(thread, "resolved_by");
    if (!resolver.isEmpty()) {
        thread["resolver"] = Json{{"id", toStd(resolver)}, {"display_name", toStd(context.chat.displayName(resolver))}};
    } else {
        thread["resolver"] = nullptr;
    }
    return thread;
}

void commentsPublish(ApiContext& context, const QString& documentId, const QString& threadId, const char* change)
{
    context.hub.publishTopic(QStringLiteral("doc:") + documentId + QStringLiteral(":comments"),
                             QStringLiteral("doc.comment_thread"), QStringLiteral("documents"),
                             Json{{"document_id", toStd(documentId)}, {"thread_id", toStd(threadId)}, {"change", change}});
}

} // namespace

void registerDocumentCommentRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/documents/{id}/comments"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        if (!commentsDocument(context.store, id, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        const Json threads = context.store.metaJson(commentsKey(id), Json::array());
        bool limitRead = false;
        int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitRead);
        if (!limitRead || limit <= 0 || limit > kCommentPageMax)
            limit = kCommentPageMax;
        const int start = std::max(0, request.queryValue(QStringLiteral("cursor")).toInt());
        Json page = Json::array();
        const int total = static_cast<int>(threads.size());
        for (int i = start; i < total && i < start + limit; ++i)
            page.push_back(commentsThreadAnswer(context, threads[static_cast<std::size_t>(i)]));
        const QString next = start + limit < total ? QString::number(start + limit) : QString();
        return HttpResponse::json(200, Json{{"data", std::move(page)}, {"next_cursor", toStd(next)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/documents/{id}/comments"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Store& store = context.store;
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> document = commentsDocument(store, id, user.userId);
        if (!document)
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        // A grant to view reads the comments; commenting takes "comment" or more.
        if (!documentRoutesCanWrite(store, *document, user.userId)
            && documentRoutesGrant(store, *document, user.userId) == QLatin1String("view"))
            return HttpResponse::detailForm(403, QStringLiteral("forbidden"), QStringLiteral("You may only view this document."));
        const std::optional<RequestBody> parsed = parseRequestBody(request);
        if (!parsed || !parsed->is_object() || !parsed->contains("anchor") || !(*parsed)["anchor"].is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("anchor"), QStringLiteral("Must be an object"),
                                            QStringLiteral("dict_type"));
        const RequestBody& body = *parsed;
        const QString key = QString::fromUtf8(request.header("Idempotency-Key")).trimmed();
        Json threads = store.metaJson(commentsKey(id), Json::array());
        if (!key.isEmpty()) {
            if (const std::optional<QString> made = store.meta(commentKeyKey(id, user.userId, key))) {
                for (const Json& thread : threads) {
                    if (jsonString(thread, "id") == *made)
                        return HttpResponse::json(200, Json{{"data", commentsThreadAnswer(context, thread)}});
                }
            }
        }
        const QString anchorText = jsonString(body, "anchor_text");
        const QString threadId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Json thread = Json::object();
        store.transaction([&] {
            const QString parentId = commentsDocumentRoom(context, *document, user.userId);
            const QString roomId =
                commentsThreadRoom(context, parentId, anchorText.isEmpty() ? QStringLiteral("Comment") : anchorText, user.userId);
            thread["id"] = toStd(threadId);
            thread["document_id"] = toStd(id);
            thread["chat_room_id"] = toStd(roomId);
            thread["anchor"] = body["anchor"];
            thread["anchor_text"] = toStd(anchorText);
            thread["resolved_at"] = nullptr;
            thread["resolved_by"] = nullptr;
            thread["created_by"] = toStd(user.userId);
            thread["created_at"] = toStd(isoFromMicros(nowMicros()));
            threads.push_back(thread);
            store.setMetaJson(commentsKey(id), threads);
            if (!key.isEmpty())
                store.setMeta(commentKeyKey(id, user.userId, key), threadId);
        });
        // The thread's first message is the comment, under the client's message id.
        const QString messageId = jsonString(body, "message_id");
        if (!messageId.isEmpty())
            context.chat.send(user.userId,
                              Json{{"id", toStd(messageId)}, {"room_id", thread["chat_room_id"]}, {"content", body.value("body", std::string())}},
                              messageId);
        commentsPublish(context, id, threadId, "created");
        return HttpResponse::json(201, Json{{"data", commentsThreadAnswer(context, thread)}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/documents/{id}/comments/{thread}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Store& store = context.store;
        const QString id = request.params.value(QStringLiteral("id"));
        const QString threadId = request.params.value(QStringLiteral("thread"));
        if (!commentsDocument(store, id, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        const std::optional<RequestBody> parsed = parseRequestBody(request);
        if (!parsed || !parsed->is_object() || !parsed->contains("resolved") || !(*parsed)["resolved"].is_boolean())
            return HttpResponse::fieldIssue(422, QStringLiteral("resolved"), QStringLiteral("Must be a flag"),
                                            QStringLiteral("bool_type"));
        const bool resolved = (*parsed)["resolved"].get<bool>();
        Json threads = store.metaJson(commentsKey(id), Json::array());
        for (Json& thread : threads) {
            if (jsonString(thread, "id") != threadId)
                continue;
            thread["resolved_at"] = resolved ? Json(toStd(isoFromMicros(nowMicros()))) : Json();
            thread["resolved_by"] = resolved ? Json(toStd(user.userId)) : Json();
            store.setMetaJson(commentsKey(id), threads);
            commentsPublish(context, id, threadId, resolved ? "resolved" : "reopened");
            return HttpResponse::json(200, Json{{"data", commentsThreadAnswer(context, thread)}});
        }
        return HttpResponse::detailText(404, QStringLiteral("Comment not found"));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/documents/{id}/comments/{thread}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Store& store = context.store;
        const QString id = request.params.value(QStringLiteral("id"));
        const QString threadId = request.params.value(QStringLiteral("thread"));
        if (!commentsDocument(store, id, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Document not found"));
        const Json threads = store.metaJson(commentsKey(id), Json::array());
        Json kept = Json::array();
        bool removed = false;
        for (const Json& thread : threads) {
            if (jsonString(thread, "id") != threadId) {
                kept.push_back(thread);
                continue;
            }
            // Only its author or the document's owner removes a thread.
            if (jsonString(thread, "created_by") != user.userId
                && jsonString(*documentRoutesRead(store, id), "user_id") != user.userId)
                return HttpResponse::detailForm(403, QStringLiteral("forbidden"),
                                                QStringLiteral("Only the author can delete this comment."));
            removed = true;
        }
        if (!removed)
            return HttpResponse::detailText(404, QStringLiteral("Comment not found"));
        store.setMetaJson(commentsKey(id), kept);
        commentsPublish(context, id, threadId, "deleted");
        return HttpResponse::noContent();
    }));
}

} // namespace tolvik::devbackend
