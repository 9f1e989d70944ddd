// The room list and single-room reads under "/api/v1/chat" and "/api/v1/chats":
//   GET   /chat/rooms/summaries   limit, cursor_id + cursor (full read) | after + after_id (delta)
//         -> {"rooms", "has_more", "next_cursor_id", "next_cursor" | "next_after", "next_after_id",
//             "seats": [{"chat_id", ...the viewer's seat}], "live_room_ids"}
//   GET   /chat/rooms/departed    -> {"rooms": [room + "left_at"]}
//   GET   /chat/rooms/{id}        -> the room object
//   GET   /chat/rooms/{id}/last-read -> {"message_id"}
//   GET   /chat/unread-counts | /chat/mention-counts  room_ids=a,b -> {"counts": {id: n}}
//   GET   /chat/read-watermarks   room_ids=a,b -> {"watermarks": {id: seq}}
//   POST  /chat/reply-counts      {"room_ids"} -> {"counts", "seqs", "taken_at"}
//   PATCH /chats/{id}/settings    seat keys -> the seat
//   POST  /chat/direct            {"other_actor_ids","guest_addresses","team_id","chat_name"?} (dry_run=true: only
//                                 look) -> {"preview": {"resource": {"room_id"}}} | the room, found or made
//   POST  /chats/{id}/resurrect   the viewer's deletion of the room is undone
//   POST  /chat/threads/{id}/open-to-parent  the parent room's members join the thread, which follows the parent
//   GET   /chat/users/{id}/common-groups      -> {"rooms": [room + "member_count"]} (rooms other than direct ones, both members)
//   GET   /chats/{id}/work        -> the room extras' "work" ({"following": {"tasks","documents"},"own_sharing"})
//   GET   /chat/reconcile         room_id, limit, after?, after_id? -> {"messages","runs","has_more","next_cursor","next_cursor_id"}
// A room changes for a viewer when it or the viewer's seat does; a seat with
// "left_at" is a room the viewer left (departed, no longer live).
#include "api_context.h"
#include "chat_service.h"
#include "event_hub.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

namespace tolvik::devbackend {

namespace {

Json roomListSummary(ApiContext& context, const RoomRecord& room, const QString& viewerId)
{
    Json row = context.chat.roomJson(room, viewerId);
    row["participant_ids"] = row["participants"];
    const Json last = row["last_message"];
    row.erase("last_message");
    if (last.is_object()) {
        row["last_message_id"] = last.value("id", Json());
        row["last_message_at"] = last.value("created_at", Json());
        row["last_message_content"] = last.value("content", Json());
        row["last_message_sender_id"] = last.value("sender_id", Json());
    }
    const Json extras = context.store.roomExtras(room.id);
    for (auto it = extras.begin(); it != extras.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

bool roomListSeatLeft(const Json& seat)
{
    return seat.is_object() && seat.contains("left_at") && !seat["left_at"].is_null();
}

struct RoomListEntry
{
    RoomRecord room;
    qint64 changedAt = 0;
};

// The viewer's live rooms with the time each last changed for the viewer, oldest change first.
QList<RoomListEntry> roomListLive(ApiContext& context, const QString& userId)
{
    QHash<QString, SeatRecord> seats;
    for (SeatRecord& seat : context.store.seatsOfUser(userId))
        seats.insert(seat.roomId, std::move(seat));
    QList<RoomListEntry> live;
    for (const RoomRecord& room : context.store.roomsOfUser(userId)) {
        const auto seat = seats.constFind(room.id);
        if (seat != seats.constEnd() && roomListSeatLeft(seat->seat))
            continue;
        live.append(RoomListEntry{room, std::max(room.updatedAt, seat == seats.constEnd() ? 0 : seat->updatedAt)});
    }
    std::sort(live.begin(), live.end(), [](const RoomListEntry& a, const RoomListEntry& b) {
        return a.changedAt != b.changedAt ? a.changedAt < b.changedAt : a.room.id < b.room.id;
    });
    return live;
}

// The first `limit` entries become the answer's "rooms", with "has_more".
QList<RoomListEntry> roomListTakePage(ApiContext& context, const QList<RoomListEntry>& entries, int limit,
                                      const QString& viewerId, Json& answer)
{
    const QList<RoomListEntry> page = entries.mid(0, limit);
    Json rooms = Json::array();
    for (const RoomListEntry& entry : page)
        rooms.push_back(roomListSummary(context, entry.room, viewerId));
    answer["rooms"] = rooms;
    answer["has_more"] = entries.size() > limit;
    return page;
}

QStringList roomListIds(const HttpRequest& request)
{
    QStringList ids;
    for (const QString& id : request.queryValue(QStringLiteral("room_ids")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(id.trimmed());
    return ids;
}

bool roomListMentions(const Json& message, const QString& userId)
{
    const auto mentions = message.find("mentions");
    if (mentions == message.end() || !mentions->is_array())
        return false;
    return std::any_of(mentions->begin(), mentions->end(),
                       [&](const Json& m) { return m.is_object() && jsonString(m, "user_id") == userId; });
}

bool roomListIsReply(const Json& message, const QString& sourceMessageId)
{
    const bool deleted = message.value("is_deleted", false) == true;
    return !deleted && jsonString(message, "message_type") != QLatin1String("system")
        && jsonString(message, "id") != sourceMessageId;
}

HttpResponse roomListNotFound()
{
    return HttpResponse::errorForm(404, QStringLiteral("room_not_found"), QStringLiteral("Room not found"), Json::object());
}

std::optional<HttpResponse> roomListRoomRefusal(ApiContext& context, const QString& roomId, const QString& userId)
{
    if (!context.store.room(roomId))
        return roomListNotFound();
    if (!context.store.isParticipant(roomId, userId))
        return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
    return std::nullopt;
}

} // namespace

HttpResponse chatConversationAnswer(ApiContext& context, const HttpRequest& request, const AuthContext& user, const RequestBody& body)
{
    QStringList members{user.userId};
    const auto others = body.find("other_actor_ids");
    if (others == body.end() || !others->is_array())
        return HttpResponse::fieldIssue(422, QStringLiteral("other_actor_ids"), QStringLiteral("Input should be a valid list"),
                                        QStringLiteral("list_type"));
    for (const Json& id : *others) {
        const QString other = id.is_string() ? fromStd(id.get<std::string>()) : QString();
        if (other.isEmpty() || !context.store.userById(other))
            return HttpResponse::detailText(404, QStringLiteral("That person was not found."));
        if (!members.contains(other))
            members.append(other);
    }
    const QString teamId = jsonString(body, "team_id");
    const QString type = members.size() == 2 ? QStringLiteral("direct") : QStringLiteral("group");
    std::optional<RoomRecord> found;
    for (const RoomRecord& room : context.store.roomsOfUser(user.userId)) {
        QStringList held = context.store.participants(room.id);
        held.sort();
        QStringList wanted = members;
        wanted.sort();
        if (room.type == type && held == wanted && (teamId.isEmpty() || room.teamId == teamId)) {
            found = room;
            break;
        }
    }
    if (request.queryValue(QStringLiteral("dry_run")) == QLatin1String("true")) {
        return HttpResponse::json(200, Json{{"preview", {{"resource", {{"room_id", found ? Json(toStd(found->id)) : Json()}}}}}});
    }
    if (!found)
        found = context.chat.createRoom(type, jsonString(body, "chat_name"), teamId, user.userId, members);
    return HttpResponse::json(200, roomListSummary(context, *found, user.userId));
}

void registerChatRoomListRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/chat/rooms/summaries"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const int limit = queryInt(request, QStringLiteral("limit"), 200, 1, 500);
        const QList<RoomListEntry> live = roomListLive(context, user.userId);
        Json answer = Json::object();
        if (request.hasQueryValue(QStringLiteral("after"))) {
            const auto after = microsFromIso(request.queryValue(QStringLiteral("after")));
            if (!after)
                return HttpResponse::fieldIssue(422, QStringLiteral("after"), QStringLiteral("Input should be a valid datetime"),
                                                QStringLiteral("datetime_parsing"));
            const QString afterId = request.queryValue(QStringLiteral("after_id"));
            QList<RoomListEntry> changed;
            for (const RoomListEntry& entry : live) {
                if (entry.changedAt > *after || (entry.changedAt == *after && !afterId.isEmpty() && entry.room.id > afterId))
                    changed.append(entry);
            }
            const QList<RoomListEntry> page = roomListTakePage(context, changed, limit, user.userId, answer);
            if (!page.isEmpty()) {
                answer["next_after"] = toStd(isoFromMicros(page.last().changedAt));
                answer["next_after_id"] = toStd(page.last().room.id);
            }
        } else {
            QList<RoomListEntry> byId = live;
            std::sort(byId.begin(), byId.end(), [](const RoomListEntry& a, const RoomListEntry& b) { return a.room.id < b.room.id; });
            const QString cursorId = request.queryValue(QStringLiteral("cursor_id"));
            QList<RoomListEntry> after;
            for (const RoomListEntry& entry : byId) {
                if (cursorId.isEmpty() || entry.room.id > cursorId)
                    after.append(entry);
            }
            const QList<RoomListEntry> page = roomListTakePage(context, after, limit, user.userId, answer);
            if (answer["has_more"] == true) {
                answer["next_cursor_id"] = toStd(page.last().room.id);
                answer["next_cursor"] = toStd(isoFromMicros(page.last().changedAt));
            }
        }
        Json seats = Json::array();
        for (const SeatRecord& record : context.store.seatsOfUser(user.userId)) {
            Json seat = record.seat.is_object() ? record.seat : Json::object();
            seat["chat_id"] = toStd(record.roomId);
            seats.push_back(std::move(seat));
        }
        Json liveIds = Json::array();
        for (const RoomListEntry& entry : live)
            liveIds.push_back(toStd(entry.room.id));
        answer["seats"] = seats;
        answer["live_room_ids"] = liveIds;
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/departed"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        Json rooms = Json::array();
        for (const SeatRecord& record : context.store.seatsOfUser(user.userId)) {
            const auto room = context.store.room(record.roomId);
            if (!room || !roomListSeatLeft(record.seat))
                continue;
            Json row = roomListSummary(context, *room, user.userId);
            row["left_at"] = record.seat["left_at"];
            rooms.push_back(std::move(row));
        }
        return HttpResponse::json(200, Json{{"rooms", rooms}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const auto room = context.store.room(roomId);
        if (!room)
            return roomListNotFound();
        if (!context.store.isParticipant(roomId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("not_a_member"), QStringLiteral("You are not a member of this room."),
                                           Json::object());
        return HttpResponse::json(200, roomListSummary(context, *room, user.userId));
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/rooms/{id}/last-read"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (!context.store.room(roomId) || !context.store.isParticipant(roomId, user.userId))
            return roomListNotFound();
        const qint64 readSeq = context.store.receiptSeq(roomId, user.userId, QStringLiteral("read"));
        const QList<Json> read = readSeq > 0 ? context.store.roomMessages(roomId, readSeq - 1, readSeq + 1, 1, false, user.userId) : QList<Json>();
        return HttpResponse::json(200, Json{{"message_id", read.isEmpty() ? Json() : read.first().value("id", Json())}});
    }));

    for (const bool mentions : {false, true}) {
        router.add("GET", mentions ? QStringLiteral("/api/v1/chat/mention-counts") : QStringLiteral("/api/v1/chat/unread-counts"),
                   withBearer(context, [&context, mentions](const HttpRequest& request, const AuthContext& user) {
            Json counts = Json::object();
            for (const QString& roomId : roomListIds(request)) {
                if (!context.store.isParticipant(roomId, user.userId))
                    continue;
                const qint64 readSeq = context.store.receiptSeq(roomId, user.userId, QStringLiteral("read"));
                if (!mentions) {
                    counts[toStd(roomId)] = context.store.countMessagesAfter(roomId, readSeq, user.userId);
                    continue;
                }
                int count = 0;
                for (const Json& message : context.store.roomMessages(roomId, readSeq, 0, 100000, false, user.userId)) {
                    if (jsonString(message, "sender_id") != user.userId && roomListMentions(message, user.userId))
                        ++count;
                }
                counts[toStd(roomId)] = count;
            }
            return HttpResponse::json(200, Json{{"counts", counts}});
        }));
    }

    router.add("GET", QStringLiteral("/api/v1/chat/read-watermarks"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json watermarks = Json::object();
        for (const QString& roomId : roomListIds(request)) {
            if (context.store.isParticipant(roomId, user.userId))
                watermarks[toStd(roomId)] = context.store.receiptSeq(roomId, user.userId, QStringLiteral("read"));
        }
        return HttpResponse::json(200, Json{{"watermarks", watermarks}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/reply-counts"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto ids = body->is_object() ? body->find("room_ids") : body->end();
        if (!body->is_object() || ids == body->end() || !ids->is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("room_ids"), QStringLiteral("Input should be a valid list"),
                                            QStringLiteral("list_type"));
        Json counts = Json::object();
        Json seqs = Json::object();
        for (const Json& id : *ids) {
            const QString roomId = id.is_string() ? fromStd(id.get<std::string>()) : QString();
            const auto room = roomId.isEmpty() ? std::nullopt : context.store.room(roomId);
            if (!room || !context.store.isParticipant(roomId, user.userId))
                continue;
            const QString source = jsonString(context.store.roomExtras(roomId), "source_message_id");
            const QList<Json> messages = context.store.roomMessages(roomId, 0, 0, 100000, false, user.userId);
            counts[toStd(roomId)] = std::count_if(messages.begin(), messages.end(),
                                                  [&](const Json& message) { return roomListIsReply(message, source); });
            seqs[toStd(roomId)] = room->lastSeq;
        }
        return HttpResponse::json(200, Json{{"counts", counts}, {"seqs", seqs}, {"taken_at", toStd(isoFromMicros(nowMicros()))}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/chats/{id}/settings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refused = roomListRoomRefusal(context, roomId, user.userId))
            return *refused;
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (!body->is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("body"), QStringLiteral("Input should be an object"),
                                            QStringLiteral("dict_type"));
        Json seat = context.store.roomSeat(roomId, user.userId);
        for (auto it = body->begin(); it != body->end(); ++it)
            seat[it.key()] = it.value();
        context.store.setRoomSeat(roomId, user.userId, seat, nowMicros());
        seat["chat_id"] = toStd(roomId);
        return HttpResponse::json(200, seat);
    }));

    router.add("POST", QStringLiteral("/api/v1/chats/{id}/resurrect"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refusal = roomListRoomRefusal(context, roomId, user.userId))
            return *refusal;
        Json seat = context.store.roomSeat(roomId, user.userId);
        if (!seat.is_object() || !seat.contains("deleted_at")) {
            noteWriteUnchanged(request); // the room is in the list already
            return HttpResponse::json(200, Json{{"status", "ok"}});
        }
        seat.erase("deleted_at");
        context.store.setRoomSeat(roomId, user.userId, seat, nowMicros());
        // The room comes back to the list on the person's other clients too.
        seat["chat_id"] = toStd(roomId);
        context.hub.publishInbox(user.userId, QStringLiteral("chat.participant"), roomScope(roomId), seat);
        return HttpResponse::json(200, Json{{"status", "ok"}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/threads/{id}/open-to-parent"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString threadId = request.params.value(QStringLiteral("id"));
        if (auto refusal = roomListRoomRefusal(context, threadId, user.userId))
            return *refusal;
        const QString parentId = jsonString(context.store.roomExtras(threadId), "parent_room_id");
        if (parentId.isEmpty() || !context.store.room(parentId))
            return HttpResponse::detailText(409, QStringLiteral("This room is not a thread."));
        const qint64 now = nowMicros();
        context.store.transaction([&] {
            for (const QString& member : context.store.participants(parentId)) {
                if (!context.store.isParticipant(threadId, member))
                    context.store.addParticipant(threadId, member, QStringLiteral("member"), now);
            }
            // From now on the thread follows who is in its parent.
            Json extras = context.store.roomExtras(threadId);
            extras["inherits_membership"] = true;
            context.store.setRoomExtras(threadId, extras);
        });
        return HttpResponse::json(200, Json{{"status", "ok"}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/users/{id}/common-groups"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString other = request.params.value(QStringLiteral("id"));
        Json rooms = Json::array();
        for (const RoomRecord& room : context.store.roomsOfUser(user.userId)) {
            if (room.type != QLatin1String("direct") && context.store.isParticipant(room.id, other)) {
                Json row = roomListSummary(context, room, user.userId);
                row["member_count"] = static_cast<qint64>(context.store.participants(room.id).size());
                rooms.push_back(std::move(row));
            }
        }
        return HttpResponse::json(200, Json{{"rooms", rooms}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chats/{id}/work"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refusal = roomListRoomRefusal(context, roomId, user.userId))
            return *refusal;
        const Json extras = context.store.roomExtras(roomId);
        const auto work = extras.find("work");
        return HttpResponse::json(200, work != extras.end() && work->is_object()
                                           ? *work
                                           : Json{{"following", {{"tasks", 0}, {"documents", 0}}}, {"own_sharing", 0}});
    }));

    router.add("GET", QStringLiteral("/api/v1/chat/reconcile"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.queryValue(QStringLiteral("room_id"));
        if (auto refusal = roomListRoomRefusal(context, roomId, user.userId))
            return *refusal;
        const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 500);
        const std::optional<qint64> after = request.hasQueryValue(QStringLiteral("after"))
            ? microsFromIso(request.queryValue(QStringLiteral("after")))
            : std::optional<qint64>(LLONG_MIN);
        if (!after)
            return HttpResponse::fieldIssue(422, QStringLiteral("after"), QStringLiteral("Input should be a valid datetime"),
                                            QStringLiteral("datetime_parsing"));
        const QString afterId = request.queryValue(QStringLiteral("after_id"));
        QList<std::pair<qint64, Json>> changed;
        for (const Json& message : context.store.roomMessages(roomId, 0, 0, INT_MAX, false, user.userId)) {
            const qint64 at = microsFromIso(jsonString(message, "updated_at")).value_or(0);
            if (at > *after || (at == *after && jsonString(message, "id") > afterId))
                changed.append(std::make_pair(at, message));
        }
        std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : jsonString(a.second, "id") < jsonString(b.second, "id");
        });
        const bool hasMore = changed.size() > limit;
        changed = changed.mid(0, limit);
        Json messages = Json::array();
        for (const auto& [at, message] : changed)
            messages.push_back(message);
        Json answer{{"messages", messages}, {"runs", Json::array()}, {"has_more", hasMore}};
        if (!changed.isEmpty()) {
            answer["next_cursor"] = toStd(isoFromMicros(changed.last().first));
            answer["next_cursor_id"] = changed.last().second.value("id", Json());
        }
        return HttpResponse::json(200, answer);
    }));
}

} // namespace tolvik::devbackend
