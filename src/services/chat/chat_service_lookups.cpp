// Reads of one room or one conversation: the room with its members and
// counts, the last read message, conversations, resurrecting a direct chat,
// opening a thread to its parent, common groups and the reconcile page.
#include "services/chat/chat_service.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_room.h"
#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <cmath>
#include <stdexcept>

namespace tolvik {

namespace {

void lookupsWarn(const QString& text)
{
    logWarning("chat.lookups", text);
}

QString lookupsSegment(const QString& id)
{
    return BackendJsonClient::pathPart(id);
}

[[noreturn]] void lookupsFail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

QMap<QString, bool> lookupsNotificationSettings(bool muted)
{
    QMap<QString, bool> settings = ChatRoom::defaultNotificationSettings();
    settings.insert(QStringLiteral("muted"), muted);
    return settings;
}

// What the call listener keeps of a room: "id", "type", "name", "team_id".
Json lookupsListenerRow(const ChatRoom& room)
{
    Json row = Json::object();
    row["id"] = room.id.toStdString();
    row["type"] = chatRoomTypeName(room.type).toStdString();
    row["name"] = room.name ? Json(room.name->toStdString()) : Json();
    row["team_id"] = room.teamId ? Json(room.teamId->toStdString()) : Json();
    return row;
}

Json lookupsTextList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace

QCoro::Task<std::optional<ChatRoom>> ChatService::getChatRoom(QString roomId,
                                                             std::optional<QCoro::Task<QList<ChatParticipant>>> roster)
{
    // The account may end while any of these reads is out: nothing of it is touched after.
    const AliveGuard alive = _alive.guard();
    try {
        const Json object =
            co_await getBackendJson(backendUrl(QStringLiteral("/api/v1/chat/rooms/") + lookupsSegment(roomId)));
        if (!alive)
            co_return std::nullopt;
        const std::optional<QString> userId = signedInUserId();
        QList<ChatParticipant> members;
        if (roster)
            members = co_await std::move(*roster);
        else
            members = co_await getParticipants(roomId);
        if (!alive)
            co_return std::nullopt;
        QStringList participantIds;
        std::optional<bool> muted;
        for (const ChatParticipant& member : members) {
            participantIds.append(member.id);
            if (!muted && userId && member.id == *userId)
                muted = member.isMuted.value_or(false);
        }
        qint64 unread = 0;
        if (userId) {
            std::optional<qint64> fresh = co_await unreadCountOf(roomId);
            if (!alive)
                co_return std::nullopt;
            if (fresh) {
                unread = *fresh;
            } else {
                try {
                    for (const ChatRoom& cached : co_await chatCache().rooms().getChatRooms()) {
                        if (cached.id == roomId)
                            unread = cached.unreadCount;
                    }
                } catch (const std::exception& error) {
                    lookupsWarn(QStringLiteral("cached room not read: ") + QString::fromUtf8(error.what()));
                }
            }
        }
        Json row = object;
        row["id"] = roomId.toStdString();
        ChatRoom room = ChatRoom::fromMap(row);
        room.participantIds = participantIds;
        room.unreadCount = unread;
        room.notificationSettings = lookupsNotificationSettings(muted.value_or(false));
        co_return room;
    } catch (const std::exception& error) {
        lookupsWarn(QStringLiteral("room %1 not read: %2").arg(roomId, QString::fromUtf8(error.what())));
        co_return std::nullopt;
    }
}

QCoro::Task<ChatService::RoomLookup> ChatService::lookUpRoom(QString roomId) const
{
    try {
        const ChatHttpResponse response =
            co_await httpGet(backendUrl(QStringLiteral("/api/v1/chat/rooms/") + lookupsSegment(roomId)));
        if (response.isSuccess())
            co_return RoomLookup::found;
        if (response.status == 404 || response.status == 403)
            co_return RoomLookup::missing;
        co_return RoomLookup::unknown;
    } catch (const std::exception& error) {
        lookupsWarn(QStringLiteral("room %1 not looked up: %2").arg(roomId, QString::fromUtf8(error.what())));
        co_return RoomLookup::unknown;
    }
}

QCoro::Task<std::optional<qint64>> ChatService::unreadCountOf(QString roomId) const
{
    try {
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/unread-counts?room_ids=")
                                    + QString::fromLatin1(QUrl::toPercentEncoding(roomId)));
        const ChatHttpResponse response = co_await httpGet(url);
        if (!response.isSuccess())
            co_return std::nullopt;
        const Json answer = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
        const Json* counts = JsonRead::field(answer, "counts");
        if (!counts)
            co_return 0;
        const Json* entry = JsonRead::field(*counts, roomId.toStdString());
        if (!entry)
            co_return 0;
        co_return JsonRead::count(*entry);
    } catch (const std::exception& error) {
        lookupsWarn(QStringLiteral("unread count not read: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ChatService::getLastReadMessageId(QString roomId) const
{
    if (roomId.trimmed().isEmpty())
        co_return std::nullopt;
    try {
        const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + lookupsSegment(roomId)
                                    + QStringLiteral("/last-read"));
        const ChatHttpResponse response = co_await send("GET", url, authHeaders(), std::nullopt);
        if (!response.isSuccess())
            co_return std::nullopt;
        const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
        co_return JsonRead::text(answer, "message_id");
    } catch (const std::exception& error) {
        lookupsWarn(QStringLiteral("last read message not read: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

QString ChatService::conversationBody(const QStringList& otherActorIds, const QStringList& guestAddresses,
                                      const std::optional<QString>& teamId, const std::optional<QString>& subject)
{
    Json body = Json::object();
    body["other_actor_ids"] = lookupsTextList(otherActorIds);
    body["guest_addresses"] = lookupsTextList(guestAddresses);
    body["team_id"] = teamId ? Json(teamId->toStdString()) : Json();
    if (subject && !subject->isEmpty())
        body["chat_name"] = subject->toStdString();
    return toJsonString(body);
}

QCoro::Task<std::optional<QString>> ChatService::findConversation(QStringList otherActorIds, QStringList guestAddresses,
                                                                 std::optional<QString> teamId) const
{
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response =
        co_await httpPost(backendUrl(QStringLiteral("/api/v1/chat/direct?dry_run=true")), std::move(headers),
                          conversationBody(otherActorIds, guestAddresses, teamId, std::nullopt).toUtf8());
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
    const Json* preview = JsonRead::object(answer, "preview");
    const Json* resource = preview ? JsonRead::object(*preview, "resource") : nullptr;
    const std::optional<QString> roomId = resource ? JsonRead::text(*resource, "room_id") : std::nullopt;
    if (!roomId || roomId->isEmpty())
        co_return std::nullopt;
    co_return roomId;
}

QCoro::Task<ChatRoom> ChatService::openConversation(QString userId, QStringList guestAddresses, QStringList otherActorIds,
                                                    std::optional<QString> subject, std::optional<QString> teamId) const
{
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response =
        co_await httpPost(backendUrl(QStringLiteral("/api/v1/chat/direct")), std::move(headers),
                          conversationBody(otherActorIds, guestAddresses, teamId, subject).toUtf8());
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    const Json answer = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
    const std::string now = formatWireTime(Clock::instance().now()).toStdString();
    Json row = Json::object();
    row["created_at"] = now;
    row["updated_at"] = now;
    for (auto it = answer.begin(); it != answer.end(); ++it)
        row[it.key()] = it.value();
    ChatRoom room = ChatRoom::fromMap(row);
    if (room.participantIds.isEmpty())
        room.participantIds = QStringList{userId} + otherActorIds;
    co_return room;
}

QCoro::Task<void> ChatService::resurrectDirectChat(QString roomId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + lookupsSegment(roomId) + QStringLiteral("/resurrect"));
    const ChatHttpResponse response = co_await httpPost(url, authHeaders());
    if (!response.isSuccess())
        lookupsFail(QStringLiteral("POST /api/v1/chats/") + roomId + QStringLiteral("/resurrect failed: ")
                    + QString::number(response.status) + QLatin1Char(' ') + QString::fromUtf8(response.body));
}

QCoro::Task<void> ChatService::openThreadToParent(QString threadId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/threads/") + lookupsSegment(threadId)
                                + QStringLiteral("/open-to-parent"));
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response = co_await httpPost(url, std::move(headers));
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
}

QCoro::Task<QList<Json>> ChatService::getCommonGroups(QString userId) const
{
    const Json answer = co_await getBackendJson(
        backendUrl(QStringLiteral("/api/v1/chat/users/") + lookupsSegment(userId) + QStringLiteral("/common-groups")));
    QList<Json> rooms;
    for (Json& room : JsonRead::objectList(answer, "rooms"))
        rooms.append(std::move(room));
    co_return rooms;
}

QCoro::Task<RoomWork> ChatService::getRoomWork(QString roomId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + lookupsSegment(roomId) + QStringLiteral("/work"));
    const ChatHttpResponse response = co_await httpGet(url);
    if (response.status != 200)
        lookupsFail(QStringLiteral("GET /api/v1/chats/") + roomId + QStringLiteral("/work failed: ")
                    + QString::number(response.status));
    const Json answer = co_await decodeJsonOffMainThread(QString::fromUtf8(response.body));
    co_return RoomWork::fromJson(answer);
}

QCoro::Task<RoomReconcile> ChatService::fetchRoomReconcile(QString roomId, std::optional<QString> after,
                                                           std::optional<QString> afterId) const
{
    QString path = QStringLiteral("/api/v1/chat/reconcile?room_id=") + QString::fromLatin1(QUrl::toPercentEncoding(roomId))
        + QStringLiteral("&limit=50");
    if (after) {
        path += QStringLiteral("&after=") + QString::fromLatin1(QUrl::toPercentEncoding(*after));
        if (afterId)
            path += QStringLiteral("&after_id=") + QString::fromLatin1(QUrl::toPercentEncoding(*afterId));
    }
    const ChatHttpResponse response = co_await httpGet(backendUrl(path));
    if (response.status != 200)
        lookupsFail(QStringLiteral("chat reconcile failed: ") + QString::number(response.status));
    const Json answer = jsonObject(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
    const Json* runs = JsonRead::field(answer, "runs");
    if (runs && !runs->is_array())
        throw JsonFormatError("chat reconcile: \"runs\" is not a list");
    RoomReconcile page;
    if (const Json* messages = JsonRead::field(answer, "messages")) {
        if (!messages->is_array())
            throw JsonFormatError("chat reconcile: \"messages\" is not a list");
        for (const Json& message : *messages)
            page.messages.append(message);
    }
    page.hasMore = JsonRead::boolean(answer, "has_more") == true;
    page.nextCursor = JsonRead::text(answer, "next_cursor");
    page.nextCursorId = JsonRead::text(answer, "next_cursor_id");
    co_return page;
}

QCoro::Task<std::optional<Json>> ChatService::listenerRoomRow(QString roomId)
{
    const std::optional<ChatRoom> room = co_await getChatRoom(roomId);
    if (!room)
        co_return std::nullopt;
    co_return lookupsListenerRow(*room);
}

QCoro::Task<std::vector<Json>> ChatService::listenerCachedRooms()
{
    std::vector<Json> rows;
    for (const ChatRoom& room : co_await chatCache().rooms().getChatRooms())
        rows.push_back(lookupsListenerRow(room));
    co_return rows;
}

} // namespace tolvik
