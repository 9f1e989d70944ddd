// Chat history reads under "/api/v1/chat":
//   GET  /chat/messages     room_id, limit, cleared_at?, before_seq? | before? + before_id?  -> {"messages","has_more"}
//   GET  /chat/since        room_id + after_seq (+ reason?) | since (ISO-8601); limit <= 1000 -> {"messages","has_more"}
//   POST /chat/messages/batch  {"rooms": [{"room_id","cleared_at"}], "limit"}    -> {"rooms": {id: [row]}}
//   POST /chat/since           {"cursors": [{"room_id","after_seq"}], "limit", "reason"?} -> {"rooms": {id: {"messages"}}}
//   GET  /chat/messages/{id}                                                      -> the row, 404 when not visible
// Pages are oldest first. Rooms the caller is not in are left out of the batches.
#include "api_context.h"
#include "chat_service.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <climits>

namespace tolvik::devbackend {

namespace {

HttpResponse historyQueryIssue(const char* field, const char* message, const char* type)
{
    return HttpResponse::json(422, Json{{"detail", Json::array({Json{{"loc", Json::array({"query", field})},
                                                                     {"msg", message}, {"type", type}}})}});
}

std::optional<HttpResponse> historyRoomRefusal(ApiContext& context, const QString& roomId, const QString& userId)
{
    if (roomId.isEmpty())
        return historyQueryIssue("room_id", "Field required", "missing");
    return productRoomAccess(context, roomId, userId);
}

bool historyCreatedAfter(const Json& message, std::optional<qint64> micros)
{
    const auto created = microsFromIso(jsonString(message, "created_at"));
    return !micros || !created || *created > *micros;
}

bool historyCreatedBefore(const Json& message, qint64 micros)
{
    const auto created = microsFromIso(jsonString(message, "created_at"));
    return created && *created < micros;
}

Json historyRows(const QList<Json>& rows)
{
    Json out = Json::array();
    for (const Json& row : rows)
        out.push_back(row);
    return out;
}

// The newest `limit` rows of a room, before a sequence or a time when given,
// without what the reader cleared; the bool says whether older rows remain.
std::pair<QList<Json>, bool> historyNewestPage(Store& store, const QString& roomId, const QString& viewerId, int limit,
                                               qint64 beforeSeq, std::optional<qint64> beforeMicros,
                                               std::optional<qint64> clearedMicros)
{
    QList<Json> page;
    if (beforeMicros) {
        for (const Json& row : store.roomMessages(roomId, 0, beforeSeq, INT_MAX, false, viewerId)) {
            if (historyCreatedBefore(row, *beforeMicros))
                page.append(row);
        }
    } else {
        page = store.roomMessages(roomId, 0, beforeSeq, limit + 1, true, viewerId);
    }
    const bool hasMore = page.size() > limit;
    page = page.mid(std::max<qsizetype>(0, page.size() - limit));
    QList<Json> kept;
    for (const Json& row : page) {
        if (historyCreatedAfter(row, clearedMicros))
            kept.append(row);
    }
    return {kept, hasMore};
}

// The body's list under `key`, or the refusal to answer instead.
std::optional<Json> historyBodyList(const HttpRequest& request, const char* key, HttpResponse* refusal)
{
    const auto body = requestJson(request, refusal);
    if (!body)
        return std::nullopt;
    const auto list = body->is_object() ? body->find(key) : body->end();
    if (!body->is_object() || list == body->end() || !list->is_array()) {
        *refusal = HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Input should be a valid list"),
                                            QStringLiteral("list_type"));
        return std::nullopt;
    }
    return body;
}

std::optional<qint64> historyMicros(const Json& value)
{
    return value.is_string() ? microsFromIso(fromStd(value.get<std::string>())) : std::nullopt;
}

} // namespace

void registerChatHistoryRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/chat/messages"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.queryValue(QStringLiteral("room_id"));
        if (auto refusal = historyRoomRefusal(context, roomId, user.userId))
            return *refusal;
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 1000);
        qint64 beforeSeq = queryInt(request, QStringLiteral("before_seq"), 0, 0, INT_MAX);
        std::optional<qint64> beforeMicros;
        // The page before a message: its sequence when it is known here, else its time.
        const auto anchor = context.store.messageById(request.queryValue(QStringLiteral("before_id")));
        if (anchor && jsonString(*anchor, "room_id") == roomId)
            beforeSeq = anchor->value("server_seq_id", qint64(0));
        else if (request.hasQueryValue(QStringLiteral("before")))
            beforeMicros = microsFromIso(request.queryValue(QStringLiteral("before")));
        if (request.hasQueryValue(QStringLiteral("before")) && !anchor && !beforeMicros)
            return historyQueryIssue("before", "Input should be a valid datetime", "datetime_parsing");
        const auto [messages, hasMore] = historyNewestPage(context.store, roomId, user.userId, limit, beforeSeq, beforeMicros,
                                                           microsFromIso(request.queryValue(QStringLiteral("cleared_at"))));
        return HttpResponse::json(200, Json{{"messages", historyRows(messages)}, {"has_more", hasMore}});
    }));

    // Catch-up: one room after a sequence ("room_id", "after_seq"), or every
    // room of the user after a time ("since", ISO-8601). "reason" is only logged.
    router.add("GET", QStringLiteral("/api/v1/chat/since"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const int limit = queryInt(request, QStringLiteral("limit"), 1000, 1, 1000);
        const QString roomId = request.queryValue(QStringLiteral("room_id"));
        QList<Json> messages;
        if (!roomId.isEmpty()) {
            if (auto refusal = historyRoomRefusal(context, roomId, user.userId))
                return *refusal;
            const qint64 afterSeq = queryInt(request, QStringLiteral("after_seq"), 0, 0, INT_MAX);
            messages = context.store.roomMessages(roomId, afterSeq, 0, limit + 1, false, user.userId);
        } else {
            const QString since = request.queryValue(QStringLiteral("since"));
            const auto after = since.isEmpty() ? std::optional<qint64>(0) : microsFromIso(since);
            if (!after)
                return historyQueryIssue("since", "Input should be a valid datetime", "datetime_parsing");
            messages = context.store.messagesReceivedAfter(user.userId, *after, limit + 1);
        }
        const bool hasMore = messages.size() > limit;
        return HttpResponse::json(200, Json{{"messages", historyRows(messages.mid(0, limit))}, {"has_more", hasMore}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/messages/batch"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = historyBodyList(request, "rooms", &refusal);
        if (!body)
            return refusal;
        const int limit = std::clamp(body->value("limit", 50), 1, 200);
        Json out = Json::object();
        for (const Json& room : body->at("rooms")) {
            const QString roomId = jsonString(room, "room_id");
            if (historyRoomRefusal(context, roomId, user.userId))
                continue;
            const auto cleared = historyMicros(room.value("cleared_at", Json()));
            out[toStd(roomId)] = historyRows(historyNewestPage(context.store, roomId, user.userId, limit, 0, std::nullopt, cleared).first);
        }
        return HttpResponse::json(200, Json{{"rooms", out}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/since"), withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = historyBodyList(request, "cursors", &refusal);
        if (!body)
            return refusal;
        const int limit = std::clamp(body->value("limit", 100), 1, 1000);
        Json out = Json::object();
        for (const Json& cursor : body->at("cursors")) {
            const QString roomId = jsonString(cursor, "room_id");
            if (historyRoomRefusal(context, roomId, user.userId))
                continue;
            const Json afterSeq = cursor.value("after_seq", Json());
            const QList<Json> rows = context.store.roomMessages(
                roomId, afterSeq.is_number_integer() ? afterSeq.get<qint64>() : 0, 0, limit, false, user.userId);
            out[toStd(roomId)] = Json{{"messages", historyRows(rows)}};
        }
        return HttpResponse::json(200, Json{{"rooms", out}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/messages/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const auto message = context.store.messageById(request.params.value(QStringLiteral("id")));
        // Someone else's room, or another audience's private message, reads as unknown, not as forbidden.
        if (!message || !context.store.isParticipant(jsonString(*message, "room_id"), user.userId)
            || !storedMessageReaches(*message, user.userId))
            return HttpResponse::errorForm(404, QStringLiteral("message_not_found"), QStringLiteral("Message not found"),
                                           Json::object());
        return HttpResponse::json(200, *message);
    }));
}

} // namespace tolvik::devbackend
