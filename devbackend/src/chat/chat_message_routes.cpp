// Commands on existing messages, the lists of a room and polls, under
// "/api/v1". Message rows live in the store; stars, pins, hidden and dismissed
// marks, forwards and polls in memory for the server's lifetime.
//
//   PATCH  /chat/messages/{id}                {"content"}               -> the edited row (sender only)
//   DELETE /chat/messages/{id}                                          -> the deleted row (sender only)
//   POST   /chat/messages/delete-for-me       {"message_ids"} (<= 500)  -> {"rooms": {id: room}}
//   POST   /chat/messages/{id}/dismiss                                  -> 204
//   POST   /chat/messages/{id}/restore                                  -> the row; 409 "message is not deleted"
//   POST   /chat/messages/{id}/forward        {"room_ids"} (<= 10), "request_id" -> {"forwarded": [{"id","room_id"}]}
//   POST|DELETE /chat/messages/{id}/star|pin                            -> 204
//   POST|DELETE /chat/messages/{id}/reactions {"emoji"}                 -> {"reactions"}; "chat.reaction"
//   GET    /chat/search?room_id&q&limit                                 -> {"messages"}
//   GET    /chat/rooms/{id}/starred|pinned                              -> {"message_ids","starred"} | {"messages"}
//   GET    /chat/rooms/{id}/media?file_limit&text_limit                 -> {"files","texts"} (rows keyed as messages: id, user_id, sender_name, ...)
//   POST   /chat/messages/move-preview         {"message_ids", "target_room_id" | "new_thread"} -> the access preview
//   POST   /chat/messages/move                 + "mode", "request_id", "confirm_disclosure"   -> the move result
//   POST   /chat/threads/{id}/move-preview|move {"target_room_id", "request_id", "confirm_disclosure"}
//   DELETE /chat/rooms/{id}/placements/{message}                                            -> 204
//   POST   /polls, POST /polls/{id}/vote, GET /polls/{id}, GET /polls/{id}/voters; a vote publishes "chat.poll"
//          POST /polls stores the poll's message, private to "private_to" when its "audience" is "private"
#include "api_context.h"
#include "chat_service.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>

#include <memory>

namespace tolvik::devbackend {

namespace {

struct ChatMessageRoutesPoll
{
    Json poll;                               // id, room_id, message_id, question, options, allow_multiple, created_*
    QList<QPair<QString, QString>> votes;    // (user id, option id), in voting order
    QHash<QString, qint64> votedAt;          // user id + "|" + option id -> micros
};

struct ChatMessageRoutesState
{
    QHash<QString, QStringList> starred;     // user id -> message ids, oldest first
    QHash<QString, qint64> starredAt;        // user id + "|" + message id -> micros
    QHash<QString, QStringList> pinned;      // room id -> message ids, oldest first
    QHash<QString, Json> pinMarks;           // message id -> {"pinned_at","pinned_by"}
    QHash<QString, QSet<QString>> hidden;    // user id -> messages deleted for that user only
    QHash<QString, QSet<QString>> dismissed; // user id -> dismissed messages
    QHash<QString, QString> forwards;        // user | request id | source | room -> new message id
    QHash<QString, ChatMessageRoutesPoll> polls;
    QHash<QString, QHash<QString, QString>> placements; // room id -> message id -> placer
    QHash<QString, Json> moves;                         // user | request id -> answer
    QHash<QString, QString> threadParents;              // thread id -> room it sits under
};

constexpr int kChatMessageRoutesDeleteForMeLimit = 500;
constexpr int kChatMessageRoutesForwardLimit = 10;

std::optional<QStringList> chatMessageRoutesTexts(const RequestBody& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array())
        return std::nullopt;
    QStringList items;
    for (const Json& item : *it) {
        if (!item.is_string())
            return std::nullopt;
        items.append(fromStd(item.get<std::string>()));
    }
    return items;
}

// A message the user may see: it exists, the user is in its room and in its audience.
std::optional<Json> chatMessageRoutesVisible(ApiContext& context, const QString& messageId, const QString& userId,
                                             HttpResponse* refusal)
{
    auto row = context.store.messageById(messageId);
    if (!row || !context.store.isParticipant(jsonString(*row, "room_id"), userId) || !storedMessageReaches(*row, userId)) {
        *refusal = HttpResponse::detailText(404, QStringLiteral("Message not found"));
        return std::nullopt;
    }
    return row;
}

std::optional<HttpResponse> chatMessageRoutesRoomAccess(ApiContext& context, const QString& roomId,
                                                        const QString& userId)
{
    if (roomId.isEmpty() || !context.store.room(roomId))
        return HttpResponse::detailText(404, QStringLiteral("Room not found"));
    if (!context.store.isParticipant(roomId, userId))
        return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
    return std::nullopt;
}

// The event as one member may hear it: the rows and ids of its "messages" and "message_ids" that
// reach them; none when every message it names is private to others.
std::optional<Json> chatMessageRoutesToldTo(ApiContext& context, const Json& data, const QString& member)
{
    Json theirs = data;
    bool named = false;
    bool kept = false;
    if (const auto rows = data.find("messages"); rows != data.end() && rows->is_array()) {
        theirs["messages"] = Json::array();
        for (const Json& row : *rows) {
            named = true;
            if (storedMessageReaches(row, member)) {
                theirs["messages"].push_back(row);
                kept = true;
            }
        }
    }
    if (const auto ids = data.find("message_ids"); ids != data.end() && ids->is_array()) {
        theirs["message_ids"] = Json::array();
        for (const Json& id : *ids) {
            named = true;
            const std::optional<Json> row = id.is_string() ? context.store.messageById(fromStd(id.get<std::string>()))
                                                           : std::nullopt;
            if (!row || storedMessageReaches(*row, member)) {
                theirs["message_ids"].push_back(id);
                kept = true;
            }
        }
    }
    if (named && !kept)
        return std::nullopt;
    return theirs;
}

// Tells the room's members; an event about one private message only its audience, and one
// naming several only of those that reach each member.
void chatMessageRoutesPublish(ApiContext& context, const QString& roomId, const QString& type, const Json& data)
{
    std::optional<Json> about;
    if (data.contains("audience"))
        about = data;
    else if (const QString id = jsonString(data, "message_id"); !id.isEmpty())
        about = context.store.messageById(id);
    for (const QString& member : context.store.participants(roomId)) {
        if (about && !storedMessageReaches(*about, member))
            continue;
        if (const std::optional<Json> theirs = chatMessageRoutesToldTo(context, data, member))
            context.hub.publishInbox(member, type, roomScope(roomId), *theirs);
    }
}

// The room's messages the user has not hidden, oldest first.
QList<Json> chatMessageRoutesRoomRows(ApiContext& context, const ChatMessageRoutesState& state, const QString& roomId,
                                      const QString& userId)
{
    QList<Json> rows;
    const QSet<QString> hidden = state.hidden.value(userId);
    for (Json& row : context.store.roomMessages(roomId, 0, 0, 100000, false, userId)) {
        if (!hidden.contains(jsonString(row, "id")))
            rows.append(std::move(row));
    }
    return rows;
}

// What the room information panel reads of a message: the fields it shows.
Json chatMessageRoutesStarredSummary(const Json& row)
{
    Json summary = Json::object();
    for (const char* key : {"id", "sender_name", "content", "message_type", "created_at"})
        summary[key] = row.value(key, Json());
    return summary;
}

// The keys every media row carries: the message, its sender and its time.
Json chatMessageRoutesMediaBase(const Json& row)
{
    return Json{{"id", row.value("id", Json())},
                {"message_id", row.value("id", Json())},
                {"sender_id", row.value("sender_id", Json())},
                {"user_id", row.value("sender_id", Json())},
                {"sender_name", row.value("sender_name", Json())},
                {"message_type", row.value("message_type", Json("text"))},
                {"created_at", row.value("created_at", Json())}};
}

// A pin lives in the stored row too ("is_pinned", "pinned_at", "pinned_by"),
// so history pages carry it; rows pinned before these routes ran (the demo
// seed) have only that.
bool chatMessageRoutesStoredPin(const Json& row)
{
    const auto flag = row.find("is_pinned");
    return flag != row.end() && flag->is_boolean() && flag->get<bool>();
}

Json chatMessageRoutesWithPin(const ChatMessageRoutesState& state, Json row)
{
    const auto mark = state.pinMarks.constFind(jsonString(row, "id"));
    if (mark != state.pinMarks.constEnd()) {
        row["is_pinned"] = true;
        row["pinned_at"] = (*mark)["pinned_at"];
        row["pinned_by"] = (*mark)["pinned_by"];
    } else {
        row["is_pinned"] = chatMessageRoutesStoredPin(row);
    }
    return row;
}

void chatMessageRoutesStorePin(ApiContext& context, const QString& messageId, const std::optional<Json>& mark)
{
    std::optional<Json> stored = context.store.messageById(messageId);
    if (!stored)
        return;
    (*stored)["is_pinned"] = mark.has_value();
    if (mark) {
        (*stored)["pinned_at"] = (*mark)["pinned_at"];
        (*stored)["pinned_by"] = (*mark)["pinned_by"];
    } else {
        stored->erase("pinned_at");
        stored->erase("pinned_by");
    }
    context.store.replaceMessage(*stored);
}

void registerMessageCommandRoutes(Router& router, ApiContext& context,
                                  const std::shared_ptr<ChatMessageRoutesState>& state)
{
    router.add("PATCH", QStringLiteral("/api/v1/chat/messages/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "content"))
            return HttpResponse::fieldIssue(422, QStringLiteral("content"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        auto row = chatMessageRoutesVisible(context, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!row)
            return refusal;
        if (jsonString(*row, "sender_id") != user.userId)
            return HttpResponse::detailText(403, QStringLiteral("Only the sender can edit a message."));
        if (row->value("is_deleted", false))
            return HttpResponse::detailText(409, QStringLiteral("message is deleted"));
        (*row)["content"] = (*body)["content"];
        (*row)["is_edited"] = true;
        (*row)["updated_at"] = toStd(isoFromMicros(nowMicros()));
        context.store.replaceMessage(*row);
        chatMessageRoutesPublish(context, jsonString(*row, "room_id"), QStringLiteral("chat.message.updated"), *row);
        return HttpResponse::json(200, *row);
    }));

    // Delete for everyone and restore: the sender only.
    const auto setDeleted = [&context](bool deleted) {
        return withBearer(context, [&context, deleted](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal;
            auto row = chatMessageRoutesVisible(context, request.params.value(QStringLiteral("id")), user.userId, &refusal);
            if (!row)
                return refusal;
            if (jsonString(*row, "sender_id") != user.userId)
                return HttpResponse::detailText(403, QStringLiteral("Only the sender can do this."));
            if (!deleted && !row->value("is_deleted", false))
                return HttpResponse::detailText(409, QStringLiteral("message is not deleted"));
            (*row)["is_deleted"] = deleted;
            (*row)["updated_at"] = toStd(isoFromMicros(nowMicros()));
            context.store.replaceMessage(*row);
            chatMessageRoutesPublish(context, jsonString(*row, "room_id"),
                                     deleted ? QStringLiteral("chat.message.deleted") : QStringLiteral("chat.message.updated"),
                                     *row);
            return HttpResponse::json(200, *row);
        });
    };
    router.add("DELETE", QStringLiteral("/api/v1/chat/messages/{id}"), setDeleted(true));
    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/restore"), setDeleted(false));

    router.add("POST", QStringLiteral("/api/v1/chat/messages/delete-for-me"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto ids = chatMessageRoutesTexts(*body, "message_ids");
        if (!ids || ids->size() > kChatMessageRoutesDeleteForMeLimit)
            return HttpResponse::fieldIssue(422, QStringLiteral("message_ids"),
                                            QStringLiteral("Give a list of at most 500 message ids"),
                                            QStringLiteral("list_type"));
        Json rooms = Json::object();
        for (const QString& id : *ids) {
            HttpResponse unknown;
            const auto row = chatMessageRoutesVisible(context, id, user.userId, &unknown);
            if (!row)
                continue;
            state->hidden[user.userId].insert(id);
            rooms[toStd(id)] = (*row)["room_id"];
        }
        return HttpResponse::json(200, Json{{"rooms", rooms}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/dismiss"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!chatMessageRoutesVisible(context, id, user.userId, &refusal))
            return refusal;
        state->dismissed[user.userId].insert(id);
        return HttpResponse::noContent();
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/forward"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto roomIds = chatMessageRoutesTexts(*body, "room_ids");
        if (!roomIds || roomIds->isEmpty() || roomIds->size() > kChatMessageRoutesForwardLimit)
            return HttpResponse::fieldIssue(422, QStringLiteral("room_ids"),
                                            QStringLiteral("Give between 1 and 10 room ids"), QStringLiteral("list_type"));
        const QString requestId = jsonString(*body, "request_id");
        if (requestId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("request_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const QString sourceId = request.params.value(QStringLiteral("id"));
        const auto source = chatMessageRoutesVisible(context, sourceId, user.userId, &refusal);
        if (!source)
            return refusal;
        for (const QString& roomId : *roomIds) {
            if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
                return *denied;
        }
        Json forwarded = Json::array();
        for (const QString& roomId : *roomIds) {
            const QString key = user.userId + QLatin1Char('|') + requestId + QLatin1Char('|') + sourceId
                + QLatin1Char('|') + roomId;
            QString newId = state->forwards.value(key);
            if (newId.isEmpty()) {
                Json data{{"id", toStd(newUuid())}, {"room_id", toStd(roomId)}, {"content", (*source)["content"]},
                          {"message_type", source->value("message_type", "text")}, {"is_forwarded", true}};
                if (source->contains("file_url"))
                    data["file_url"] = (*source)["file_url"];
                const SendOutcome outcome = context.chat.send(user.userId, data, QString());
                if (outcome.refusal)
                    return HttpResponse::errorForm(outcome.refusal->status, outcome.refusal->code,
                                                   outcome.refusal->message, Json::object());
                newId = jsonString(outcome.message, "id");
                state->forwards.insert(key, newId);
            }
            forwarded.push_back(Json{{"id", toStd(newId)}, {"room_id", toStd(roomId)}});
        }
        return HttpResponse::json(200, Json{{"forwarded", forwarded}});
    }));

    const auto star = [&context, state](bool on) {
        return withBearer(context, [&context, state, on](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal;
            const QString id = request.params.value(QStringLiteral("id"));
            if (!chatMessageRoutesVisible(context, id, user.userId, &refusal))
                return refusal;
            QStringList& ids = state->starred[user.userId];
            ids.removeAll(id);
            if (on) {
                ids.append(id);
                state->starredAt.insert(user.userId + QLatin1Char('|') + id, nowMicros());
            }
            return HttpResponse::noContent();
        });
    };
    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/star"), star(true));
    router.add("DELETE", QStringLiteral("/api/v1/chat/messages/{id}/star"), star(false));

    const auto pin = [&context, state](bool on) {
        return withBearer(context, [&context, state, on](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal;
            const QString id = request.params.value(QStringLiteral("id"));
            const auto row = chatMessageRoutesVisible(context, id, user.userId, &refusal);
            if (!row)
                return refusal;
            QStringList& ids = state->pinned[jsonString(*row, "room_id")];
            ids.removeAll(id);
            state->pinMarks.remove(id);
            std::optional<Json> mark;
            if (on) {
                ids.append(id);
                mark = Json{{"pinned_at", toStd(isoFromMicros(nowMicros()))}, {"pinned_by", toStd(user.userId)}};
                state->pinMarks.insert(id, *mark);
            }
            chatMessageRoutesStorePin(context, id, mark);
            return HttpResponse::noContent();
        });
    };
    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/pin"), pin(true));
    router.add("DELETE", QStringLiteral("/api/v1/chat/messages/{id}/pin"), pin(false));

    const auto react = [&context](bool add) {
        return withBearer(context, [&context, add](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal;
            const auto body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const QString emoji = jsonString(*body, "emoji");
            if (emoji.isEmpty())
                return HttpResponse::fieldIssue(422, QStringLiteral("emoji"), QStringLiteral("Field required"),
                                                QStringLiteral("missing"));
            auto row = chatMessageRoutesVisible(context, request.params.value(QStringLiteral("id")), user.userId, &refusal);
            if (!row)
                return refusal;
            Json reactions = row->value("reactions", Json::object());
            if (!reactions.is_object())
                reactions = Json::object();
            Json people = Json::array();
            for (const Json& person : reactions.value(toStd(emoji), Json::array())) {
                if (person != Json(toStd(user.userId)))
                    people.push_back(person);
            }
            if (add)
                people.push_back(toStd(user.userId));
            if (people.empty())
                reactions.erase(toStd(emoji));
            else
                reactions[toStd(emoji)] = people;
            (*row)["reactions"] = reactions;
            context.store.replaceMessage(*row);
            const QString roomId = jsonString(*row, "room_id");
            chatMessageRoutesPublish(context, roomId, QStringLiteral("chat.reaction"),
                                     Json{{"message_id", (*row)["id"]}, {"reactions", reactions}});
            return HttpResponse::json(200, Json{{"reactions", reactions}});
        });
    };
    router.add("POST", QStringLiteral("/api/v1/chat/messages/{id}/reactions"), react(true));
    router.add("DELETE", QStringLiteral("/api/v1/chat/messages/{id}/reactions"), react(false));
}

void registerRoomListRoutes(Router& router, ApiContext& context, const std::shared_ptr<ChatMessageRoutesState>& state)
{
    router.add("GET", QStringLiteral("/api/v1/chat/search"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.queryValue(QStringLiteral("room_id"));
        if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
            return *denied;
        const QString query = request.queryValue(QStringLiteral("q")).trimmed();
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 200);
        Json hits = Json::array();
        const QList<Json> rows = chatMessageRoutesRoomRows(context, *state, roomId, user.userId);
        for (auto it = rows.crbegin(); it != rows.crend() && int(hits.size()) < limit; ++it) {
            if (!it->value("is_deleted", false) && !query.isEmpty()
                && jsonString(*it, "content").contains(query, Qt::CaseInsensitive))
                hits.push_back(chatMessageRoutesWithPin(*state, *it));
        }
        return HttpResponse::json(200, Json{{"messages", hits}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}/starred"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
            return *denied;
        Json ids = Json::array();
        Json starred = Json::array();
        for (const QString& id : state->starred.value(user.userId)) {
            const auto row = context.store.messageById(id);
            if (!row || jsonString(*row, "room_id") != roomId || state->hidden.value(user.userId).contains(id)
                || !storedMessageReaches(*row, user.userId))
                continue;
            ids.push_back(toStd(id));
            starred.push_back(Json{{"message_id", toStd(id)},
                                   {"starred_at", toStd(isoFromMicros(state->starredAt.value(user.userId + QLatin1Char('|') + id)))},
                                   {"message", chatMessageRoutesWithPin(*state, *row)},
                                   {"chat_messages", chatMessageRoutesStarredSummary(*row)}});
        }
        return HttpResponse::json(200, Json{{"message_ids", ids}, {"starred", starred}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}/pinned"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
            return *denied;
        Json messages = Json::array();
        const QStringList pinnedHere = state->pinned.value(roomId);
        // Rows pinned only in the store (seeded) come first: they are older than any pin made here.
        for (const Json& row : chatMessageRoutesRoomRows(context, *state, roomId, user.userId)) {
            if (chatMessageRoutesStoredPin(row) && !pinnedHere.contains(jsonString(row, "id"))
                && !row.value("is_deleted", false))
                messages.push_back(chatMessageRoutesWithPin(*state, row));
        }
        for (const QString& id : pinnedHere) {
            if (const auto row = context.store.messageById(id);
                row && !row->value("is_deleted", false) && storedMessageReaches(*row, user.userId))
                messages.push_back(chatMessageRoutesWithPin(*state, *row));
        }
        return HttpResponse::json(200, Json{{"messages", messages}});
    }));

    // Files: rows with a "file_url"; texts: text rows holding a web link. Newest first.
    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}/media"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
            return *denied;
        const int fileLimit = queryInt(request, QStringLiteral("file_limit"), 100, 1, 1000);
        const int textLimit = queryInt(request, QStringLiteral("text_limit"), 200, 1, 1000);
        Json files = Json::array();
        Json texts = Json::array();
        const QList<Json> rows = chatMessageRoutesRoomRows(context, *state, roomId, user.userId);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
            if (it->value("is_deleted", false))
                continue;
            const Json base = chatMessageRoutesMediaBase(*it);
            if (hasString(*it, "file_url")) {
                if (int(files.size()) < fileLimit) {
                    Json file = base;
                    file["file_url"] = (*it)["file_url"];
                    file["file_name"] = it->value("file_name", Json());
                    file["message_type"] = it->value("message_type", Json("file"));
                    file["file_size"] = it->value("file_size", Json());
                    file["content"] = it->value("content", Json(""));
                    files.push_back(file);
                }
            } else if (jsonString(*it, "content").contains(QLatin1String("http")) && int(texts.size()) < textLimit) {
                Json text = base;
                text["content"] = (*it)["content"];
                texts.push_back(text);
            }
        }
        return HttpResponse::json(200, Json{{"files", files}, {"texts", texts}});
    }));
}

// What a move would do: the source room (all messages must share it), who
// gains and who loses access, and the pins it would take away.
struct ChatMessageRoutesMovePlan
{
    QString sourceRoomId;
    QList<Json> rows;
    std::optional<QString> targetRoomId; // none: a new thread
    QStringList gaining;
    QStringList losing;
    QStringList unpinned;
};

std::optional<ChatMessageRoutesMovePlan> chatMessageRoutesPlanMove(ApiContext& context,
                                                                  const ChatMessageRoutesState& state, const RequestBody& body,
                                                                  const QString& userId, HttpResponse* refusal)
{
    const auto ids = chatMessageRoutesTexts(body, "message_ids");
    if (!ids || ids->isEmpty()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("message_ids"), QStringLiteral("Give the messages to move"),
                                            QStringLiteral("list_type"));
        return std::nullopt;
    }
    ChatMessageRoutesMovePlan plan;
    for (const QString& id : *ids) {
        auto row = chatMessageRoutesVisible(context, id, userId, refusal);
        if (!row)
            return std::nullopt;
        const QString roomId = jsonString(*row, "room_id");
        if (!plan.sourceRoomId.isEmpty() && plan.sourceRoomId != roomId) {
            *refusal = HttpResponse::errorForm(422, QStringLiteral("mixed_rooms"),
                                               QStringLiteral("The messages must come from one room."), Json::object());
            return std::nullopt;
        }
        plan.sourceRoomId = roomId;
        if (state.pinned.value(roomId).contains(id) || chatMessageRoutesStoredPin(*row))
            plan.unpinned.append(id);
        plan.rows.append(std::move(*row));
    }
    const QStringList sourceMembers = context.store.participants(plan.sourceRoomId);
    QStringList targetMembers;
    if (const auto thread = body.find("new_thread"); thread != body.end() && thread->is_object()) {
        targetMembers = thread->value("private", false) ? QStringList{userId} : sourceMembers;
    } else {
        const QString targetId = jsonString(body, "target_room_id");
        if (auto denied = chatMessageRoutesRoomAccess(context, targetId, userId)) {
            *refusal = targetId.isEmpty() ? HttpResponse::fieldIssue(422, QStringLiteral("target_room_id"),
                                                                     QStringLiteral("Give target_room_id or new_thread"),
                                                                     QStringLiteral("missing"))
                                          : *denied;
            return std::nullopt;
        }
        if (targetId == plan.sourceRoomId) {
            *refusal = HttpResponse::errorForm(422, QStringLiteral("same_room"),
                                               QStringLiteral("The messages are already in this room."), Json::object());
            return std::nullopt;
        }
        plan.targetRoomId = targetId;
        targetMembers = context.store.participants(targetId);
    }
    for (const QString& member : targetMembers) {
        if (!sourceMembers.contains(member))
            plan.gaining.append(member);
    }
    for (const QString& member : sourceMembers) {
        if (!targetMembers.contains(member))
            plan.losing.append(member);
    }
    return plan;
}

Json chatMessageRoutesPreview(const QStringList& gaining, const QStringList& losing, qint64 visible,
                              const QStringList& unpinned)
{
    Json gainingJson = Json::array();
    for (const QString& actor : gaining)
        gainingJson.push_back(toStd(actor));
    Json losingJson = Json::array();
    for (const QString& actor : losing)
        losingJson.push_back(toStd(actor));
    Json unpinnedJson = Json::array();
    for (const QString& id : unpinned)
        unpinnedJson.push_back(toStd(id));
    return Json{{"actors_gaining_access", gainingJson}, {"actors_losing_access", losingJson},
                {"messages_becoming_visible", gaining.isEmpty() ? 0 : visible},
                {"unpinned_message_ids", unpinnedJson}, {"requires_confirmation", !gaining.isEmpty()}};
}

// Lists a thread under its (new) parent in the room list, one level below it.
void chatMessageRoutesSeatThread(ApiContext& context, const QString& threadId, const QString& parentId,
                                 std::optional<bool> inheritsMembership)
{
    Json extras = context.store.roomExtras(threadId);
    if (!extras.is_object())
        extras = Json::object();
    const Json parent = context.store.roomExtras(parentId);
    const QString parentRoot = parent.is_object() ? jsonString(parent, "root_room_id") : QString();
    const Json parentDepth = parent.is_object() ? parent.value("thread_depth", Json(0)) : Json(0);
    extras["parent_room_id"] = toStd(parentId);
    extras["root_room_id"] = toStd(parentRoot.isEmpty() ? parentId : parentRoot);
    extras["thread_depth"] = (parentDepth.is_number_integer() ? parentDepth.get<qint64>() : 0) + 1;
    if (inheritsMembership)
        extras["inherits_membership"] = *inheritsMembership;
    context.store.setRoomExtras(threadId, extras);
}

HttpResponse chatMessageRoutesUnconfirmed()
{
    return HttpResponse::errorForm(409, QStringLiteral("disclosure_not_confirmed"),
                                   QStringLiteral("Confirm that more people will see these messages."), Json::object());
}

void registerMoveRoutes(Router& router, ApiContext& context, const std::shared_ptr<ChatMessageRoutesState>& state)
{
    router.add("POST", QStringLiteral("/api/v1/chat/messages/move-preview"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto plan = chatMessageRoutesPlanMove(context, *state, *body, user.userId, &refusal);
        if (!plan)
            return refusal;
        return HttpResponse::json(200, chatMessageRoutesPreview(plan->gaining, plan->losing, plan->rows.size(), plan->unpinned));
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/messages/move"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString requestId = jsonString(*body, "request_id");
        const QString mode = jsonString(*body, "mode");
        if (requestId.isEmpty() || (mode != QLatin1String("move") && mode != QLatin1String("place")))
            return HttpResponse::fieldIssue(422, QStringLiteral("mode"), QStringLiteral("Give a mode and a request_id"),
                                            QStringLiteral("value_error"));
        const QString key = user.userId + QLatin1Char('|') + requestId;
        if (const auto done = state->moves.constFind(key); done != state->moves.constEnd())
            return HttpResponse::json(200, *done);
        const auto plan = chatMessageRoutesPlanMove(context, *state, *body, user.userId, &refusal);
        if (!plan)
            return refusal;
        if (!plan->gaining.isEmpty() && !body->value("confirm_disclosure", false))
            return chatMessageRoutesUnconfirmed();

        QString targetId = plan->targetRoomId.value_or(QString());
        if (!plan->targetRoomId) {
            const Json& thread = (*body)["new_thread"];
            const QStringList members = thread.value("private", false)
                ? QStringList{user.userId}
                : context.store.participants(plan->sourceRoomId);
            const Json title = thread.value("title", Json());
            targetId = context.chat.createRoom(QStringLiteral("thread"), title.is_string() ? fromStd(title.get<std::string>()) : QString(),
                                               context.store.room(plan->sourceRoomId)->teamId, user.userId, members).id;
            state->threadParents.insert(targetId, plan->sourceRoomId);
            chatMessageRoutesSeatThread(context, targetId, plan->sourceRoomId, !thread.value("private", false));
        }
        const bool placing = mode == QLatin1String("place");
        const qint64 now = nowMicros();
        Json moved = Json::array();
        Json rows = Json::array();
        QStringList ids;
        for (const Json& row : plan->rows) {
            const QString id = jsonString(row, "id");
            ids.append(id);
            if (placing) {
                state->placements[targetId].insert(id, user.userId);
                moved.push_back(Json{{"message_id", toStd(id)}, {"server_seq_id", row["server_seq_id"]}});
                rows.push_back(row);
                continue;
            }
            Json next = row;
            next["moved_from_room_id"] = toStd(plan->sourceRoomId);
            next["moved_at"] = toStd(isoFromMicros(now));
            next["moved_by_actor_id"] = toStd(user.userId);
            // A moved message leaves its pin behind.
            next["is_pinned"] = false;
            next.erase("pinned_at");
            next.erase("pinned_by");
            next = context.store.moveMessage(targetId, std::move(next), now);
            state->pinned[plan->sourceRoomId].removeAll(id);
            state->pinMarks.remove(id);
            moved.push_back(Json{{"message_id", toStd(id)}, {"server_seq_id", next["server_seq_id"]}});
            rows.push_back(next);
        }
        Json idList = Json::array();
        for (const QString& id : ids)
            idList.push_back(toStd(id));
        const QString kind = placing ? QStringLiteral("chat.message.placed") : QStringLiteral("chat.message.moved");
        chatMessageRoutesPublish(context, targetId, kind,
                                 Json{{"from_room_id", toStd(plan->sourceRoomId)}, {"message_ids", idList}, {"messages", rows}});
        if (!placing)
            chatMessageRoutesPublish(context, plan->sourceRoomId, kind,
                                     Json{{"from_room_id", toStd(plan->sourceRoomId)}, {"message_ids", idList}});
        Json unpinned = Json::array();
        if (!placing) {
            for (const QString& id : plan->unpinned)
                unpinned.push_back(toStd(id));
        }
        const Json answer{{"move_id", toStd(newUuid())}, {"target_room_id", toStd(targetId)},
                          {"marker_message_id", nullptr}, {"moved", moved}, {"unpinned_message_ids", unpinned}};
        state->moves.insert(key, answer);
        return HttpResponse::json(200, answer);
    }));

    // A thread and its members against the target room's.
    const auto threadPlan = [&context](const HttpRequest& request, const RequestBody& body, const QString& userId,
                                       HttpResponse* refusal) -> std::optional<QPair<QString, QStringList>> {
        const QString threadId = request.params.value(QStringLiteral("id"));
        if (auto denied = chatMessageRoutesRoomAccess(context, threadId, userId)) {
            *refusal = *denied;
            return std::nullopt;
        }
        const QString targetId = jsonString(body, "target_room_id");
        if (auto denied = chatMessageRoutesRoomAccess(context, targetId, userId)) {
            *refusal = *denied;
            return std::nullopt;
        }
        if (targetId == threadId) {
            *refusal = HttpResponse::errorForm(422, QStringLiteral("same_room"),
                                               QStringLiteral("A thread cannot move under itself."), Json::object());
            return std::nullopt;
        }
        const QStringList threadMembers = context.store.participants(threadId);
        QStringList gaining;
        for (const QString& member : context.store.participants(targetId)) {
            if (!threadMembers.contains(member))
                gaining.append(member);
        }
        return qMakePair(targetId, gaining);
    };

    router.add("POST", QStringLiteral("/api/v1/chat/threads/{id}/move-preview"),
               withBearer(context, [&context, state, threadPlan](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto plan = threadPlan(request, *body, user.userId, &refusal);
        if (!plan)
            return refusal;
        const QString threadId = request.params.value(QStringLiteral("id"));
        const qint64 visible = chatMessageRoutesRoomRows(context, *state, threadId, user.userId).size();
        return HttpResponse::json(200, chatMessageRoutesPreview(plan->second, {}, visible, {}));
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/threads/{id}/move"),
               withBearer(context, [&context, state, threadPlan](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (jsonString(*body, "request_id").isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("request_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const auto plan = threadPlan(request, *body, user.userId, &refusal);
        if (!plan)
            return refusal;
        if (!plan->second.isEmpty() && !body->value("confirm_disclosure", false))
            return chatMessageRoutesUnconfirmed();
        const QString threadId = request.params.value(QStringLiteral("id"));
        const qint64 now = nowMicros();
        for (const QString& member : plan->second)
            context.store.addParticipant(threadId, member, QStringLiteral("member"), now);
        state->threadParents.insert(threadId, plan->first);
        chatMessageRoutesSeatThread(context, threadId, plan->first, std::nullopt);
        return HttpResponse::json(200, Json{{"thread_id", toStd(threadId)}, {"target_room_id", toStd(plan->first)}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/chat/rooms/{id}/placements/{message}"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const QString messageId = request.params.value(QStringLiteral("message"));
        if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
            return *denied;
        if (const auto row = context.store.messageById(messageId); row && jsonString(*row, "room_id") == roomId)
            return HttpResponse::errorForm(422, QStringLiteral("not_a_placement"),
                                           QStringLiteral("This message lives in this room; it is not a placement."),
                                           Json::object());
        if (!state->placements[roomId].remove(messageId))
            return HttpResponse::detailText(404, QStringLiteral("Placement not found"));
        chatMessageRoutesPublish(context, roomId, QStringLiteral("chat.message.unplaced"),
                                 Json{{"message_id", toStd(messageId)}});
        return HttpResponse::noContent();
    }));
}

Json chatMessageRoutesPollJson(const ChatMessageRoutesPoll& entry, const QString& viewerId)
{
    Json poll = entry.poll;
    QSet<QString> voters;
    Json mine = Json::array();
    for (Json& option : poll["options"]) {
        const QString optionId = jsonString(option, "id");
        Json optionVoters = Json::array();
        for (const auto& [voter, chosen] : entry.votes) {
            if (chosen != optionId)
                continue;
            optionVoters.push_back(toStd(voter));
            voters.insert(voter);
            if (voter == viewerId)
                mine.push_back(toStd(optionId));
        }
        option["vote_count"] = optionVoters.size();
        option["voters"] = optionVoters;
    }
    poll["total_votes"] = entry.votes.size();
    poll["voter_count"] = voters.size();
    poll["my_votes"] = mine;
    return poll;
}

void registerPollRoutes(Router& router, ApiContext& context, const std::shared_ptr<ChatMessageRoutesState>& state)
{
    router.add("POST", QStringLiteral("/api/v1/polls"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        for (const char* key : {"room_id", "message_id", "poll_id"}) {
            if (jsonString(*body, key).isEmpty())
                return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Field required"),
                                                QStringLiteral("missing"));
        }
        const QString question = jsonString(*body, "question").trimmed();
        const auto texts = chatMessageRoutesTexts(*body, "options");
        const auto ids = chatMessageRoutesTexts(*body, "option_ids");
        if (question.isEmpty() || !texts || !ids || texts->size() < 2 || texts->size() != ids->size())
            return HttpResponse::fieldIssue(422, QStringLiteral("options"),
                                            QStringLiteral("A poll needs a question and at least two options, one id each"),
                                            QStringLiteral("value_error"));
        const QString roomId = jsonString(*body, "room_id");
        if (auto denied = chatMessageRoutesRoomAccess(context, roomId, user.userId))
            return *denied;
        const QString pollId = jsonString(*body, "poll_id");
        if (const auto existing = state->polls.constFind(pollId); existing != state->polls.constEnd()) {
            if (jsonString(existing->poll, "created_by") != user.userId)
                return HttpResponse::detailText(409, QStringLiteral("A poll with this id already exists."));
            return HttpResponse::json(200, Json{{"poll", chatMessageRoutesPollJson(*existing, user.userId)}});
        }
        Json options = Json::array();
        for (qsizetype i = 0; i < texts->size(); ++i)
            options.push_back(Json{{"id", toStd(ids->at(i))}, {"text", toStd(texts->at(i))}, {"position", i}});
        ChatMessageRoutesPoll entry;
        entry.poll = Json{{"id", toStd(pollId)}, {"message_id", (*body)["message_id"]}, {"room_id", toStd(roomId)},
                          {"question", toStd(question)}, {"options", options},
                          {"allow_multiple", body->value("allow_multiple", false)},
                          {"created_by", toStd(user.userId)}, {"created_at", toStd(isoFromMicros(nowMicros()))}};
        // The poll's message reaches the room, or only the people a private poll is for.
        Json message{{"id", (*body)["message_id"]}, {"room_id", toStd(roomId)}, {"content", toStd(question)},
                     {"message_type", "poll"},
                     {"metadata", Json{{"poll_id", toStd(pollId)},
                                       {"poll", Json{{"question", toStd(question)},
                                                     {"allow_multiple", entry.poll["allow_multiple"]},
                                                     {"options", options}}}}}};
        if (jsonString(*body, "audience") == QLatin1String("private")) {
            const auto to = chatMessageRoutesTexts(*body, "private_to");
            message["audience"] = "private";
            message["private_to"] = Json::array();
            for (const QString& id : to.value_or(QStringList()))
                message["private_to"].push_back(toStd(id));
        }
        const SendOutcome stored = context.chat.send(user.userId, message, QString());
        if (stored.refusal)
            return HttpResponse::errorForm(stored.refusal->status, stored.refusal->code, stored.refusal->message,
                                           Json::object());
        state->polls.insert(pollId, entry);
        return HttpResponse::json(200, Json{{"poll", chatMessageRoutesPollJson(entry, user.userId)}});
    }));

    // The poll, when the user is in its room.
    const auto findPoll = [&context, state](const HttpRequest& request, const QString& userId,
                                            HttpResponse* refusal) -> ChatMessageRoutesPoll* {
        const auto it = state->polls.find(request.params.value(QStringLiteral("id")));
        const std::optional<Json> message = it == state->polls.end()
            ? std::nullopt : context.store.messageById(jsonString(it->poll, "message_id"));
        // A private poll is as unknown to one outside its audience.
        if (it == state->polls.end() || (message && !storedMessageReaches(*message, userId))) {
            *refusal = HttpResponse::detailText(404, QStringLiteral("Poll not found"));
            return nullptr;
        }
        if (auto denied = chatMessageRoutesRoomAccess(context, jsonString(it->poll, "room_id"), userId)) {
            *refusal = *denied;
            return nullptr;
        }
        return &*it;
    };

    router.add("POST", QStringLiteral("/api/v1/polls/{id}/vote"),
               withBearer(context, [&context, findPoll](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        ChatMessageRoutesPoll* entry = findPoll(request, user.userId, &refusal);
        if (!entry)
            return refusal;
        const auto body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString optionId = jsonString(*body, "option_id");
        const auto selected = body->find("selected");
        bool known = false;
        for (const Json& option : entry->poll["options"])
            known = known || jsonString(option, "id") == optionId;
        if (!known || selected == body->end() || !selected->is_boolean())
            return HttpResponse::fieldIssue(422, QStringLiteral("option_id"),
                                            QStringLiteral("Give an option of this poll and selected"),
                                            QStringLiteral("value_error"));
        const bool multiple = entry->poll.value("allow_multiple", false);
        entry->votes.removeIf([&](const QPair<QString, QString>& vote) {
            return vote.first == user.userId && (vote.second == optionId || (!multiple && selected->get<bool>()));
        });
        if (selected->get<bool>()) {
            entry->votes.append({user.userId, optionId});
            entry->votedAt.insert(user.userId + QLatin1Char('|') + optionId, nowMicros());
        }
        const QString roomId = jsonString(entry->poll, "room_id");
        chatMessageRoutesPublish(context, roomId, QStringLiteral("chat.poll"),
                                 Json{{"poll_id", entry->poll["id"]}, {"room_id", toStd(roomId)},
                                      {"message_id", entry->poll["message_id"]}});
        return HttpResponse::json(200, chatMessageRoutesPollJson(*entry, user.userId));
    }));

    router.add("GET", QStringLiteral("/api/v1/polls/{id}"),
               withBearer(context, [findPoll](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const ChatMessageRoutesPoll* entry = findPoll(request, user.userId, &refusal);
        return entry ? HttpResponse::json(200, chatMessageRoutesPollJson(*entry, user.userId)) : refusal;
    }));

    router.add("GET", QStringLiteral("/api/v1/polls/{id}/voters"),
               withBearer(context, [&context, findPoll](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const ChatMessageRoutesPoll* entry = findPoll(request, user.userId, &refusal);
        if (!entry)
            return refusal;
        Json options = Json::array();
        QSet<QString> voters;
        for (const Json& option : entry->poll["options"]) {
            const QString optionId = jsonString(option, "id");
            Json people = Json::array();
            for (const auto& [voter, chosen] : entry->votes) {
                if (chosen != optionId)
                    continue;
                voters.insert(voter);
                people.push_back(Json{{"user_id", toStd(voter)}, {"name", toStd(context.chat.displayName(voter))},
                                      {"voted_at", toStd(isoFromMicros(entry->votedAt.value(voter + QLatin1Char('|') + optionId)))}});
            }
            options.push_back(Json{{"id", option["id"]}, {"text", option["text"]}, {"voters", people}});
        }
        const QString roomId = jsonString(entry->poll, "room_id");
        return HttpResponse::json(200, Json{{"poll_id", entry->poll["id"]}, {"voter_count", voters.size()},
                                            {"member_count", context.store.participants(roomId).size()},
                                            {"options", options}});
    }));
}

} // namespace

void registerChatMessageRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<ChatMessageRoutesState>();
    registerMessageCommandRoutes(router, context, state);
    registerRoomListRoutes(router, context, state);
    registerPollRoutes(router, context, state);
    registerMoveRoutes(router, context, state);
}

} // namespace tolvik::devbackend
