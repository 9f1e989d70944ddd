// Rosters, receipts, read and delivery marks, and room commands under "/api/v1":
//   POST   /chat/rooms/rosters              {"room_ids"} (at most 1000)       -> {"rosters": {id: [member]}}
//   POST   /chat/rooms/receipts             {"rooms": {id: [message ids]}}   -> {"rooms": {id: {"read","delivered"}}}
//   POST   /chat/rooms/{id}/read            {"read_at","device_id"?}         -> {"ok"}
//   POST   /chat/rooms/{id}/delivered       {"delivered_via","delivered_at"} -> {"ok"}
//   POST   /chat/direct                     {"other_actor_id","chat_name","team_id"} -> the room (found or made)
//   POST   /chat/rooms                      {"name","actor_ids","type","team_id",...} -> {"id","visibility","team_id"}
//   PATCH  /chats/{id}                      {"name"?,"visibility"?,"open_earlier_work"?,"default_list_section"?}
//                                           (the last three: admins only)
//   DELETE /chats/{id}                      admins only
//   POST   /chats/{id}/participants         {"actor_ids","share_history"}; a direct room moves to a new group
//   DELETE /chats/{id}/participants/{actor} oneself, or an admin
//   DELETE /chats/{id}/self
//          (either also takes the person out of the threads under it that follow its members, and
//          tells them "chat.room" {"chat_id", "removed"} for each; an add seats them in those
//          threads too and tells them "chat.room" {"chat_id", "added"})
//   POST   /chats/{id}/block                {"blocked_user_id"}; the blocked person's direct rooms are refused
//   POST   /chats/{id}/clear                {"cleared_at"}
//   PUT    /chat/rooms/{id}/members/{actor}/level   {"level"} -> {"admin_ids"}
//   PUT    /chat/rooms/{id}/notification-level      {"level"}
//   POST   /chats/{id}/avatar               multipart "file" -> {"avatar_url"}; admins only
// Read receipts are watermarks: a member has read every message up to the sequence its mark held.
#include "api_context.h"
#include "chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QUuid>

#include <memory>

namespace tolvik::devbackend {

namespace {

struct ChatRoomRouteState
{
    QHash<QString, QString> notificationLevels; // room id + "|" + user id -> level
    QHash<QString, QString> visibility;         // room id -> "private" | "workspace"
    QHash<QString, QString> clearedAt;          // room id + "|" + user id -> time
};

std::optional<HttpResponse> roomRouteAccess(ApiContext& context, const QString& roomId, const QString& userId)
{
    if (!context.store.room(roomId))
        return HttpResponse::detailText(404, QStringLiteral("Room not found"));
    if (!context.store.isParticipant(roomId, userId))
        return HttpResponse::detailText(403, QStringLiteral("You are not a member of this room."));
    return std::nullopt;
}

// The room of the path, checked for the caller, and the JSON body; or the refusal.
std::optional<HttpResponse> roomRouteMemberBody(ApiContext& context, const HttpRequest& request, const AuthContext& user,
                                                QString& roomId, Json& body)
{
    roomId = request.params.value(QStringLiteral("id"));
    if (auto refused = roomRouteAccess(context, roomId, user.userId))
        return refused;
    HttpResponse refusal;
    auto parsed = requestJson(request, &refusal);
    if (!parsed)
        return refusal;
    body = std::move(*parsed);
    return std::nullopt;
}

// The body's value under `key` when it is a list (or an object); else the refusal to answer.
std::optional<HttpResponse> roomRouteRequired(const HttpRequest& request, const char* key, bool object, Json& value)
{
    HttpResponse refusal;
    const auto body = requestJson(request, &refusal);
    if (!body)
        return refusal;
    const auto found = body->find(key);
    if (found == body->end() || (object ? !found->is_object() : !found->is_array()))
        return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Field required"),
                                        QStringLiteral("missing"));
    value = *found;
    return std::nullopt;
}

// Takes the person out of the room and out of every thread under it that follows its membership,
// and tells each of their clients the room left their list; false when they were not in the room.
bool roomRouteRemoveMember(ApiContext& context, const QString& roomId, const QString& userId)
{
    if (!context.store.removeParticipant(roomId, userId))
        return false;
    context.hub.publishInbox(userId, QStringLiteral("chat.room"), roomScope(roomId),
                             Json{{"chat_id", toStd(roomId)}, {"removed", true}});
    for (const RoomRecord& room : context.store.roomsOfUser(userId)) {
        const Json extras = context.store.roomExtras(room.id);
        if (!extras.is_object() || jsonString(extras, "parent_room_id") != roomId)
            continue;
        const auto inherits = extras.find("inherits_membership");
        if (inherits == extras.end() || !inherits->is_boolean() || inherits->get<bool>())
            roomRouteRemoveMember(context, room.id, userId);
    }
    return true;
}

} // namespace

bool standInRemoveRoomMember(ApiContext& context, const QString& roomId, const QString& userId)
{
    return roomRouteRemoveMember(context, roomId, userId);
}

namespace {

// Seats the person in the room and in every thread under it that follows its membership (those the
// adder sits in), and tells each of their clients the room joined their list.
void roomRouteAddMember(ApiContext& context, const QString& roomId, const QString& userId, const QString& adderId)
{
    if (!context.store.isParticipant(roomId, userId)) {
        context.store.addParticipant(roomId, userId, QStringLiteral("member"), nowMicros());
        context.hub.publishInbox(userId, QStringLiteral("chat.room"), roomScope(roomId),
                                 Json{{"chat_id", toStd(roomId)}, {"added", true}});
    }
    for (const RoomRecord& room : context.store.roomsOfUser(adderId)) {
        const Json extras = context.store.roomExtras(room.id);
        if (!extras.is_object() || jsonString(extras, "parent_room_id") != roomId)
            continue;
        const auto inherits = extras.find("inherits_membership");
        if (inherits == extras.end() || !inherits->is_boolean() || inherits->get<bool>())
            roomRouteAddMember(context, room.id, userId, adderId);
    }
}

bool roomRouteIsAdmin(ApiContext& context, const QString& roomId, const QString& userId)
{
    return context.store.participantRole(roomId, userId) == QLatin1String("admin");
}

QString roomRouteLevel(const QString& role)
{
    if (role == QLatin1String("admin"))
        return QStringLiteral("manage");
    if (role == QLatin1String("viewer"))
        return QStringLiteral("view");
    return QStringLiteral("participate");
}

Json roomRouteAdminIds(ApiContext& context, const QString& roomId)
{
    Json ids = Json::array();
    for (const QString& member : context.store.participants(roomId)) {
        if (roomRouteIsAdmin(context, roomId, member))
            ids.push_back(toStd(member));
    }
    return ids;
}

Json roomRouteMember(ApiContext& context, const QString& roomId, const QString& memberId)
{
    const QString role = context.store.participantRole(roomId, memberId).value_or(QString());
    const Json seat = context.store.roomSeat(roomId, memberId);
    const auto seatFlag = [&seat](const char* key) { return seat.contains(key) && seat[key] == true; };
    return Json{{"user_id", toStd(memberId)},
                {"is_muted", seatFlag("is_muted")},
                {"is_pinned", seatFlag("is_pinned")},
                {"user_name", toStd(context.chat.displayName(memberId))},
                {"user_avatar", nullptr},
                {"is_online", false},
                {"actor_kind", "human"},
                {"membership_class", role == QLatin1String("guest") ? "external" : "internal"},
                {"access_level", toStd(roomRouteLevel(role))},
                {"internal_visible_from", "-infinity"},
                {"external_visible_from", "-infinity"}};
}

Json roomRouteDirectJson(ApiContext& context, const RoomRecord& room, const ChatRoomRouteState& state)
{
    return Json{{"id", toStd(room.id)},
                {"name", room.name.isEmpty() ? Json() : Json(toStd(room.name))},
                {"description", nullptr},
                {"is_private", true},
                {"visibility", toStd(state.visibility.value(room.id, QStringLiteral("private")))},
                {"admin_ids", roomRouteAdminIds(context, room.id)},
                {"team_id", room.teamId.isEmpty() ? Json() : Json(toStd(room.teamId))},
                {"created_by", toStd(room.createdBy)},
                {"created_at", toStd(isoFromMicros(room.createdAt))},
                {"updated_at", toStd(isoFromMicros(room.updatedAt))}};
}

// The read and delivered entries of one room's messages, from the members' watermarks.
Json roomRouteReceipts(ApiContext& context, const QString& roomId, const Json& ids)
{
    Json read = Json::object();
    Json delivered = Json::object();
    const QStringList members = context.store.participants(roomId);
    for (const Json& id : ids) {
        if (!id.is_string())
            continue;
        const auto message = context.store.messageById(fromStd(id.get<std::string>()));
        if (!message || jsonString(*message, "room_id") != roomId)
            continue;
        const qint64 seq = message->value("server_seq_id", qint64(0));
        const QString sender = jsonString(*message, "sender_id");
        Json readers = Json::array();
        Json receivers = Json::array();
        for (const QString& member : members) {
            if (member == sender)
                continue;
            if (context.store.receiptSeq(roomId, member, QStringLiteral("read")) >= seq) {
                const auto at = context.store.receiptAt(roomId, member, QStringLiteral("read"));
                readers.push_back(Json{{"user_id", toStd(member)}, {"read_at", toStd(isoFromMicros(at.value_or(0)))}});
            }
            if (context.store.receiptSeq(roomId, member, QStringLiteral("delivered")) >= seq) {
                const auto at = context.store.receiptAt(roomId, member, QStringLiteral("delivered"));
                receivers.push_back(
                    Json{{"user_id", toStd(member)}, {"delivered_at", toStd(isoFromMicros(at.value_or(0)))}});
            }
        }
        read[id.get<std::string>()] = readers;
        delivered[id.get<std::string>()] = receivers;
    }
    return Json{{"read", read}, {"delivered", delivered}};
}

HttpResponse roomRouteMark(ApiContext& context, const HttpRequest& request, const AuthContext& user, const char* kind)
{
    HttpResponse refusal;
    const auto body = requestJson(request, &refusal);
    if (!body)
        return refusal;
    Json data{{"room_id", toStd(request.params.value(QStringLiteral("id")))}, {"kind", kind}};
    // The device that read (its owner's other devices follow), and when a delivery happened.
    for (const char* key : {"read_at", "delivered_via", "delivered_at", "device_id"}) {
        if (body->contains(key))
            data[key] = (*body)[key];
    }
    if (const auto failed = context.chat.receipt(user.userId, data))
        return HttpResponse::errorForm(failed->status, failed->code, failed->message, Json::object());
    return HttpResponse::json(200, Json{{"ok", true}});
}

constexpr qsizetype kRoomRouteAvatarLimit = 8 * 1024 * 1024;

// A group photo: stored like a profile photo, and named by the room from then on.
void registerChatRoomAvatarRoute(Router& router, ApiContext& context)
{
    router.add("POST", QStringLiteral("/api/v1/chats/{id}/avatar"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refused = roomRouteAccess(context, roomId, user.userId))
            return *refused;
        if (!roomRouteIsAdmin(context, roomId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only admins can change the group photo."));
        const auto parts = request.formParts();
        const FormPart* file = nullptr;
        if (parts) {
            for (const FormPart& part : *parts) {
                if (part.name == "file" && !part.fileName.isEmpty())
                    file = &part;
            }
        }
        if (!file || file->data.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("file"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        if (file->data.size() > kRoomRouteAvatarLimit)
            return HttpResponse::detailText(413, QStringLiteral("The image is too large"));
        // A fresh name per upload, so caches of the old address never serve the new photo.
        const QString path = QStringLiteral("rooms/") + roomId + QLatin1Char('/')
            + QUuid::createUuid().toString(QUuid::WithoutBraces);
        StoredObject object;
        object.ownerId = user.userId;
        object.contentType = file->contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                         : QString::fromLatin1(file->contentType);
        object.data = file->data;
        object.createdAt = nowMicros();
        context.store.putObject(QStringLiteral("avatars"), path, object);
        const QString url = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"))
            + QStringLiteral("/storage/v1/object/public/avatars/") + path;
        Json extras = context.store.roomExtras(roomId);
        if (!extras.is_object())
            extras = Json::object();
        extras["avatar_url"] = toStd(url);
        context.store.setRoomExtras(roomId, extras);
        return HttpResponse::json(200, Json{{"avatar_url", toStd(url)}});
    }));
}

// The administrators' settings of a PATCH of the room: who sees the work made
// there ("visibility", with "open_earlier_work") and where it shows for members
// who have not placed it ("default_list_section"). Checked before anything is
// written; the room list reads them from the room's extras.
std::optional<HttpResponse> roomRouteApplySettings(ApiContext& context, ChatRoomRouteState& state,
                                                   const QString& roomId, const QString& userId, const RequestBody& body)
{
    const bool visibility = body.contains("visibility");
    const bool section = body.contains("default_list_section");
    if (!visibility && !section && !body.contains("open_earlier_work"))
        return std::nullopt;
    if (!roomRouteIsAdmin(context, roomId, userId))
        return HttpResponse::detailText(403, QStringLiteral("Only admins can change this room's settings."));
    const QString wanted = jsonString(body, "visibility");
    if (visibility && wanted != QLatin1String("private") && wanted != QLatin1String("workspace"))
        return HttpResponse::detailText(422, QStringLiteral("visibility must be private or workspace"));
    const QString listSection = jsonString(body, "default_list_section");
    if (section && listSection != QLatin1String("inbox") && listSection != QLatin1String("updates"))
        return HttpResponse::detailText(422, QStringLiteral("default_list_section must be inbox or updates"));
    const auto earlier = body.find("open_earlier_work");
    if (earlier != body.end() && !earlier->is_boolean())
        return HttpResponse::detailText(422, QStringLiteral("open_earlier_work must be a boolean"));
    if (earlier != body.end() && earlier->get<bool>() && wanted != QLatin1String("workspace"))
        return HttpResponse::detailText(422, QStringLiteral("open_earlier_work needs visibility workspace"));
    Json extras = context.store.roomExtras(roomId);
    if (!extras.is_object())
        extras = Json::object();
    if (visibility) {
        state.visibility.insert(roomId, wanted);
        extras["visibility"] = toStd(wanted);
    }
    if (earlier != body.end() && earlier->get<bool>())
        extras["earlier_work_opened"] = true;
    if (section)
        extras["default_list_section"] = toStd(listSection);
    context.store.setRoomExtras(roomId, extras);
    return std::nullopt;
}

} // namespace

void registerChatRoomRoutes(Router& router, ApiContext& context)
{
    auto state = std::make_shared<ChatRoomRouteState>();

    router.add("POST", QStringLiteral("/api/v1/chat/rooms/rosters"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json ids;
        if (auto refused = roomRouteRequired(request, "room_ids", false, ids))
            return *refused;
        // The backend reads at most this many rooms per request; clients send batches.
        if (ids.is_array() && ids.size() > 1000)
            return HttpResponse::detailText(400, QStringLiteral("At most 1000 room ids per request"));
        Json rosters = Json::object();
        for (const Json& id : ids) {
            const QString roomId = id.is_string() ? fromStd(id.get<std::string>()) : QString();
            if (roomId.isEmpty() || !context.store.isParticipant(roomId, user.userId))
                continue;
            Json members = Json::array();
            for (const QString& member : context.store.participants(roomId))
                members.push_back(roomRouteMember(context, roomId, member));
            rosters[toStd(roomId)] = members;
        }
        return HttpResponse::json(200, Json{{"rosters", rosters}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/rooms/receipts"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        Json asked;
        if (auto refused = roomRouteRequired(request, "rooms", true, asked))
            return *refused;
        const Json* rooms = &asked;
        if (rooms->size() > 100)
            return HttpResponse::detailText(422, QStringLiteral("At most 100 rooms per request."));
        Json out = Json::object();
        for (auto it = rooms->begin(); it != rooms->end(); ++it) {
            const QString roomId = fromStd(it.key());
            if (!it->is_array() || it->size() > 100)
                return HttpResponse::detailText(422, QStringLiteral("At most 100 message ids per room."));
            if (context.store.isParticipant(roomId, user.userId))
                out[it.key()] = roomRouteReceipts(context, roomId, *it);
        }
        return HttpResponse::json(200, Json{{"rooms", out}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/rooms/{id}/read"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return roomRouteMark(context, request, user, "read");
    }));
    router.add("POST", QStringLiteral("/api/v1/chat/rooms/{id}/delivered"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return roomRouteMark(context, request, user, "delivered");
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/direct"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        if (body->is_object() && body->contains("other_actor_ids"))
            return chatConversationAnswer(context, request, user, *body);
        const QString other = jsonString(*body, "other_actor_id");
        if (other.isEmpty() || other == user.userId || !context.store.userById(other))
            return HttpResponse::detailText(404, QStringLiteral("That person was not found."));
        if (context.chat.hasBlocked(other, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("this person is not accepting messages from you"));
        for (const RoomRecord& room : context.store.roomsOfUser(user.userId)) {
            const QStringList members = context.store.participants(room.id);
            if (room.type == QLatin1String("direct") && members.size() == 2 && members.contains(other))
                return HttpResponse::json(200, roomRouteDirectJson(context, room, *state));
        }
        const RoomRecord room = context.chat.createRoom(QStringLiteral("direct"), jsonString(*body, "chat_name"),
                                                        jsonString(*body, "team_id"), user.userId, {user.userId, other});
        return HttpResponse::json(200, roomRouteDirectJson(context, room, *state));
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/rooms"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const auto actors = body->find("actor_ids");
        if (actors == body->end() || !actors->is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("actor_ids"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        QStringList members{user.userId};
        for (const Json& id : *actors) {
            const QString member = id.is_string() ? fromStd(id.get<std::string>()) : QString();
            if (!member.isEmpty() && !members.contains(member))
                members.append(member);
        }
        const QString type = jsonString(*body, "type").isEmpty() ? QStringLiteral("group") : jsonString(*body, "type");
        const RoomRecord room = context.chat.createRoom(type, jsonString(*body, "name"), jsonString(*body, "team_id"),
                                                        user.userId, members);
        const QString visibility = jsonString(*body, "visibility");
        if (!visibility.isEmpty())
            state->visibility.insert(room.id, visibility);
        return HttpResponse::json(200, Json{{"id", toStd(room.id)},
                                            {"visibility", toStd(state->visibility.value(room.id, QStringLiteral("private")))},
                                            {"team_id", room.teamId.isEmpty() ? Json() : Json(toStd(room.teamId))}});
    }));

    router.add("PATCH", QStringLiteral("/api/v1/chats/{id}"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        Json parsed;
        if (auto refused = roomRouteMemberBody(context, request, user, roomId, parsed))
            return *refused;
        const Json* body = &parsed;
        if (auto refused = roomRouteApplySettings(context, *state, roomId, user.userId, *body))
            return *refused;
        if (body->contains("name"))
            context.store.renameRoom(roomId, jsonString(*body, "name"));
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/chats/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refused = roomRouteAccess(context, roomId, user.userId))
            return *refused;
        if (!roomRouteIsAdmin(context, roomId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only admins can delete this room."));
        const QStringList members = context.store.participants(roomId);
        for (const QString& member : members)
            context.store.removeParticipant(roomId, member);
        // The room leaves every former member's list on each of their clients.
        for (const QString& member : members)
            context.hub.publishInbox(member, QStringLiteral("chat.room"), roomScope(roomId),
                                     Json{{"chat_id", toStd(roomId)}, {"deleted", true}});
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chats/{id}/participants"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        Json parsed;
        if (auto refused = roomRouteMemberBody(context, request, user, roomId, parsed))
            return *refused;
        const Json* body = &parsed;
        QStringList added;
        if (const auto ids = body->find("actor_ids"); ids != body->end() && ids->is_array()) {
            for (const Json& id : *ids) {
                if (id.is_string() && context.store.userById(fromStd(id.get<std::string>())))
                    added.append(fromStd(id.get<std::string>()));
            }
        }
        if (added.isEmpty())
            return HttpResponse::detailText(422, QStringLiteral("Nobody to add."));
        const RoomRecord room = *context.store.room(roomId);
        if (room.type == QLatin1String("direct")) {
            // A direct room stays between two: the third person starts a new group.
            QStringList members = context.store.participants(roomId);
            for (const QString& id : added) {
                if (!members.contains(id))
                    members.append(id);
            }
            const RoomRecord group = context.chat.createRoom(QStringLiteral("group"), QString(), room.teamId,
                                                             user.userId, members);
            return HttpResponse::json(200, Json{{"status", "moved"}, {"room_id", toStd(group.id)}});
        }
        for (const QString& id : added)
            roomRouteAddMember(context, roomId, id, user.userId);
        return HttpResponse::json(200, Json{{"status", "added"}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/chats/{id}/participants/{actor}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const QString actor = request.params.value(QStringLiteral("actor"));
        if (auto refused = roomRouteAccess(context, roomId, user.userId))
            return *refused;
        if (actor != user.userId && !roomRouteIsAdmin(context, roomId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only admins can remove members."));
        if (!roomRouteRemoveMember(context, roomId, actor))
            return HttpResponse::detailText(404, QStringLiteral("Not a member."));
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/chats/{id}/self"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (auto refused = roomRouteAccess(context, roomId, user.userId))
            return *refused;
        roomRouteRemoveMember(context, roomId, user.userId);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chats/{id}/block"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        Json parsed;
        if (auto refused = roomRouteMemberBody(context, request, user, roomId, parsed))
            return *refused;
        const Json* body = &parsed;
        const QString blocked = jsonString(*body, "blocked_user_id");
        if (blocked.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("blocked_user_id"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        context.chat.block(user.userId, blocked);
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chats/{id}/clear"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        Json parsed;
        if (auto refused = roomRouteMemberBody(context, request, user, roomId, parsed))
            return *refused;
        const Json* body = &parsed;
        state->clearedAt.insert(roomId + QLatin1Char('|') + user.userId, jsonString(*body, "cleared_at"));
        return HttpResponse::json(200, Json{{"ok", true}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/chat/rooms/{id}/members/{actor}/level"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        const QString actor = request.params.value(QStringLiteral("actor"));
        if (auto refused = roomRouteAccess(context, roomId, user.userId))
            return *refused;
        if (!roomRouteIsAdmin(context, roomId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Only admins can change member levels."));
        if (!context.store.isParticipant(roomId, actor))
            return HttpResponse::detailText(404, QStringLiteral("Not a member."));
        HttpResponse refusal;
        const auto body = requestJson(request, &refusal);
        if (!body)
            return refusal;
        const QString level = jsonString(*body, "level");
        QString role;
        if (level == QLatin1String("manage"))
            role = QStringLiteral("admin");
        else if (level == QLatin1String("participate"))
            role = QStringLiteral("member");
        else if (level == QLatin1String("view"))
            role = QStringLiteral("viewer");
        else
            return HttpResponse::detailText(422, QStringLiteral("level must be view, participate or manage"));
        const QString held = context.store.participantRole(roomId, actor).value_or(QString());
        const QString heldLevel = roomRouteLevel(held);
        const auto rank = [](const QString& wire) {
            return wire == QLatin1String("manage") ? 2 : (wire == QLatin1String("participate") ? 1 : 0);
        };
        const std::optional<RoomRecord> room = context.store.room(roomId);
        if (room && room->createdBy == actor && rank(level) < rank(heldLevel))
            return HttpResponse::detailText(409, QStringLiteral("Whoever started this room keeps their level."));
        if (held == QLatin1String("admin") && level != QLatin1String("manage")
            && roomRouteAdminIds(context, roomId).size() == 1)
            return HttpResponse::detailText(409, QStringLiteral("A room keeps at least one admin."));
        context.store.addParticipant(roomId, actor, role, nowMicros());
        return HttpResponse::json(200, Json{{"admin_ids", roomRouteAdminIds(context, roomId)}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/chat/rooms/{id}/notification-level"),
               withBearer(context, [&context, state](const HttpRequest& request, const AuthContext& user) {
        QString roomId;
        Json parsed;
        if (auto refused = roomRouteMemberBody(context, request, user, roomId, parsed))
            return *refused;
        const Json* body = &parsed;
        state->notificationLevels.insert(roomId + QLatin1Char('|') + user.userId, jsonString(*body, "level"));
        return HttpResponse::json(200, Json{{"ok", true}});
    }));
    registerChatRoomAvatarRoute(router, context);
}

} // namespace tolvik::devbackend
