#include "chat_service.h"

#include "event_hub.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

namespace tolvik::devbackend {

namespace {

qint64 chatNowMicros()
{
    return Clock::instance().now().micros();
}

ChatRefusal chatNotMember()
{
    return ChatRefusal{403, QStringLiteral("not_a_member"), QStringLiteral("You are not a member of this room.")};
}

} // namespace

QString roomScope(const QString& roomId)
{
    return QStringLiteral("chat:") + roomId;
}

QString ChatService::displayName(const QString& userId)
{
    const auto user = _store.userById(userId);
    if (!user)
        return QStringLiteral("User");
    const QString name = jsonString(user->metadata, "display_name");
    if (!name.isEmpty())
        return name;
    const qsizetype at = user->email.indexOf(QLatin1Char('@'));
    return at > 0 ? user->email.left(at) : user->email;
}

SendOutcome ChatService::send(const QString& userId, const RequestBody& data, const QString& idempotencyKey)
{
    SendOutcome outcome;
    const QString id = jsonString(data, "id");
    if (id.isEmpty()) {
        outcome.refusal = ChatRefusal{422, QStringLiteral("invalid_message"), QStringLiteral("send requires a client-generated id")};
        return outcome;
    }
    const QString roomId = jsonString(data, "room_id");
    const auto room = roomId.isEmpty() ? std::nullopt : _store.room(roomId);
    if (!room) {
        outcome.refusal = ChatRefusal{404, QStringLiteral("room_not_found"), QStringLiteral("Room not found")};
        return outcome;
    }
    if (!_store.isParticipant(roomId, userId)) {
        outcome.refusal = chatNotMember();
        return outcome;
    }
    if ((outcome.refusal = blockRefusal(roomId, userId)))
        return outcome;
    const auto content = data.find("content");
    if (content != data.end() && !content->is_string() && !content->is_null()) {
        outcome.refusal = ChatRefusal{422, QStringLiteral("invalid_message"), QStringLiteral("content must be text")};
        return outcome;
    }

    // A repeated send answers the first result and stores nothing new; its body is taken as a
    // message all the same, as the service parses every send before it looks up the key.
    (void)data.whole();
    const QString key = idempotencyKey.isEmpty() ? id : idempotencyKey;
    if (const auto earlierId = _store.messageIdForKey(userId, key)) {
        if (auto earlier = _store.messageById(*earlierId)) {
            outcome.message = *earlier;
            outcome.duplicate = true;
            return outcome;
        }
    }
    if (auto existing = _store.messageById(id)) {
        if (jsonString(*existing, "sender_id") == userId && jsonString(*existing, "room_id") == roomId) {
            outcome.message = *existing;
            outcome.duplicate = true;
        } else {
            outcome.refusal = ChatRefusal{409, QStringLiteral("duplicate_id"), QStringLiteral("A message with this id already exists.")};
        }
        return outcome;
    }

    const qint64 now = chatNowMicros();
    Json row = data;
    row["id"] = toStd(id);
    row["room_id"] = toStd(roomId);
    row["sender_id"] = toStd(userId);
    if (!hasString(row, "sender_name"))
        row["sender_name"] = toStd(displayName(userId));
    if (!hasString(row, "message_type"))
        row["message_type"] = "text";
    if (!hasString(row, "content"))
        row["content"] = "";
    if (!hasString(row, "created_at"))
        row["created_at"] = toStd(isoFromMicros(now));
    row["server_received_at"] = toStd(isoFromMicros(now));
    row["updated_at"] = toStd(isoFromMicros(now));
    row.erase("server_seq_id");
    // The message row's wire form: the sender as a snapshot and the flags every row carries.
    row["user_id"] = toStd(userId);
    row["sender"] = Json{{"actor_id", toStd(userId)}, {"kind", "human"}, {"display_name", row["sender_name"]}};
    row["is_deleted"] = false;
    row["is_edited"] = false;
    if (!hasString(row, "audience"))
        row["audience"] = "internal";
    // A reply to a private message is private to the same people, whatever the sender chose.
    if (const QString target = jsonString(row, "reply_to_message_id"); !target.isEmpty()) {
        const std::optional<Json> repliedTo = _store.messageById(target);
        if (repliedTo && jsonString(*repliedTo, "room_id") == roomId && jsonString(*repliedTo, "audience") == QLatin1String("private")
            && storedMessageReaches(*repliedTo, userId)) {
            row["audience"] = "private";
            Json to = repliedTo->value("private_to", Json::array());
            if (!to.is_array())
                to = Json::array();
            // Its sender reads the reply too, listed or not.
            const Json author = repliedTo->value("sender_id", Json());
            if (author.is_string() && std::find(to.begin(), to.end(), author) == to.end())
                to.push_back(author);
            row["private_to"] = to;
        }
    }

    outcome.message = _store.insertMessage(roomId, std::move(row), userId, key, now);
    // A private message is told only to the people it is addressed to.
    for (const QString& member : _store.participants(roomId)) {
        if (storedMessageReaches(outcome.message, member))
            _hub.publishInbox(member, QStringLiteral("chat.message"), roomScope(roomId), outcome.message);
    }
    const auto listeners = _sentListeners;
    for (const auto& listener : listeners)
        listener(outcome.message);
    return outcome;
}

std::optional<ChatRefusal> ChatService::receipt(const QString& userId, const RequestBody& data)
{
    const QString roomId = jsonString(data, "room_id");
    const QString kind = jsonString(data, "kind");
    if (roomId.isEmpty() || (kind != QLatin1String("delivered") && kind != QLatin1String("read")))
        return ChatRefusal{422, QStringLiteral("invalid_receipt"), QStringLiteral("A receipt needs a room_id and a kind.")};
    const auto room = _store.room(roomId);
    if (!room)
        return ChatRefusal{404, QStringLiteral("room_not_found"), QStringLiteral("Room not found")};
    if (!_store.isParticipant(roomId, userId))
        return chatNotMember();
    // A receipt covers everything the room held when it arrived.
    const qint64 seq = room->lastSeq;
    const qint64 now = chatNowMicros();
    const bool isRead = kind == QLatin1String("read");
    const qint64 earlierSeq = _store.receiptSeq(roomId, userId, kind);
    _store.setReceipt(roomId, userId, kind, seq, now);
    if (isRead)
        _store.setReceipt(roomId, userId, QStringLiteral("delivered"), seq, now);
    // The ids newly covered that reach the reader; a repeated receipt names the latest message.
    QList<Json> covered = _store.roomMessages(roomId, std::min(earlierSeq, seq), seq + 1, INT_MAX, false, userId);
    if (covered.isEmpty())
        covered = _store.roomMessages(roomId, 0, 0, 1, true, userId);
    Json event = {{"room_id", toStd(roomId)}, {"user_id", toStd(userId)}, {"kind", toStd(kind)}, {"seq", seq},
                  {"message_ids", Json::array()}, {"room_read", isRead}};
    for (const char* optional : {"delivered_via", "read_at", "delivered_at", "device_id"}) {
        const auto it = data.find(optional);
        if (it != data.end() && it->is_string())
            event[optional] = *it;
    }
    // Each member hears only of the messages that reach them too.
    const auto toldTo = [&covered, &event](const QString& member) {
        Json theirs = event;
        theirs["message_ids"] = Json::array();
        for (const Json& message : covered) {
            if (storedMessageReaches(message, member))
                theirs["message_ids"].push_back(message.value("id", ""));
        }
        return theirs;
    };
    for (const QString& member : _store.participants(roomId)) {
        if (member != userId)
            _hub.publishInbox(member, QStringLiteral("chat.receipt"), roomScope(roomId), toldTo(member));
    }
    if (isRead) {
        // The reader's other devices follow the read and its counts.
        if (!event.contains("read_at"))
            event["read_at"] = toStd(isoFromMicros(now));
        _hub.publishInbox(userId, QStringLiteral("chat.receipt"), roomScope(roomId), toldTo(userId));
        _hub.publishInbox(userId, QStringLiteral("chat.counts"), roomScope(roomId),
                          Json{{"room_id", toStd(roomId)}, {"unread", 0}, {"mention", 0}, {"read_at", event["read_at"]}});
    }
    return std::nullopt;
}

std::optional<ChatRefusal> ChatService::typing(const QString& userId, const RequestBody& data)
{
    const QString roomId = jsonString(data, "room_id");
    if (roomId.isEmpty() || !_store.room(roomId))
        return ChatRefusal{404, QStringLiteral("room_not_found"), QStringLiteral("Room not found")};
    if (!_store.isParticipant(roomId, userId))
        return chatNotMember();
    const auto isTyping = data.find("is_typing");
    Json event = {{"room_id", toStd(roomId)},
                  {"user_id", toStd(userId)},
                  {"is_typing", isTyping != data.end() && isTyping->is_boolean() && isTyping->get<bool>()}};
    if (hasString(data, "audience"))
        event["audience"] = data["audience"];
    for (const QString& member : _store.participants(roomId)) {
        if (member != userId)
            _hub.publishLiveToUser(member, QStringLiteral("chat.typing"), roomScope(roomId), event);
    }
    return std::nullopt;
}

RoomRecord ChatService::createRoom(const QString& type, const QString& name, const QString& teamId,
                                   const QString& createdBy, const QStringList& memberIds)
{
    const qint64 now = chatNowMicros();
    RoomRecord room{newUuid(), type, name, teamId, createdBy, now, now, 0};
    _store.transaction([&] {
        _store.insertRoom(room);
        for (const QString& member : memberIds)
            _store.addParticipant(room.id, member, member == createdBy ? QStringLiteral("admin") : QStringLiteral("member"), now);
    });
    return room;
}

Json ChatService::roomJson(const RoomRecord& room, const QString& viewerId)
{
    Json members = Json::array();
    Json participantIds = Json::array();
    bool guests = false;
    for (const QString& member : _store.participants(room.id)) {
        participantIds.push_back(toStd(member));
        const auto user = _store.userById(member);
        // A guest seat is someone from outside the workspace, as the room's audience says.
        const bool guest = _store.participantRole(room.id, member) == QStringLiteral("guest");
        guests = guests || guest;
        members.push_back(Json{{"user_id", toStd(member)},
                               {"display_name", toStd(displayName(member))},
                               {"email", user ? Json(toStd(user->email)) : Json()},
                               {"membership_class", guest ? "external" : "internal"}});
    }
    const QList<Json> last = _store.roomMessages(room.id, 0, 0, 1, true, viewerId);
    const qint64 readSeq = _store.receiptSeq(room.id, viewerId, QStringLiteral("read"));
    Json json{{"id", toStd(room.id)},
                {"type", toStd(room.type)},
                {"name", room.name.isEmpty() ? Json() : Json(toStd(room.name))},
                {"team_id", room.teamId.isEmpty() ? Json() : Json(toStd(room.teamId))},
                {"created_by", toStd(room.createdBy)},
                {"created_at", toStd(isoFromMicros(room.createdAt))},
                {"updated_at", toStd(isoFromMicros(room.updatedAt))},
                {"participants", participantIds},
                {"members", members},
                {"last_seq", room.lastSeq},
                {"last_message", last.isEmpty() ? Json() : last.first()},
                {"unread_count", _store.countMessagesAfter(room.id, readSeq, viewerId)},
                {"read_seq", readSeq},
                {"has_external_participants", guests}};
    // A direct room says who blocks whom, as the real listing does, so a reload keeps what a refused send learnt.
    if (room.type == QLatin1String("direct")) {
        for (const QString& other : _store.participants(room.id)) {
            if (other == viewerId)
                continue;
            if (hasBlocked(viewerId, other))
                json["viewer_blocks_peer"] = true;
            if (hasBlocked(other, viewerId))
                json["viewer_blocked_by_peer"] = true;
        }
    }
    return json;
}

} // namespace tolvik::devbackend
