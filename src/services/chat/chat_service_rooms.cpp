#include "services/chat/chat_service.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/rooms/chat_room.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_request.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QFileInfo>

#include <stdexcept>

namespace tolvik {
namespace {

QByteArray roomsBody(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

// A body of one text (built here: coroutines stay clear of brace lists).
QByteArray roomsBodyOf(const char* key, const QString& value)
{
    Json body = Json::object();
    body[key] = value.toStdString();
    return roomsBody(body);
}

[[noreturn]] void roomsFail(const QString& what, const ChatHttpResponse& response)
{
    const QString text = what + QString::number(response.status) + QLatin1Char(' ') + QString::fromUtf8(response.body);
    logWarning("chat.rooms", text);
    throw std::runtime_error(text.toStdString());
}

// "<METHOD> <path> failed: "
QString roomsFailedPrefix(const char* method, const QString& path)
{
    return QLatin1String(method) + QLatin1Char(' ') + path + QStringLiteral(" failed: ");
}

Json roomsOptionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

// A large answer is parsed on the CPU pool.
QCoro::Task<Json> roomsAnswerObject(QByteArray body)
{
    auto parsing = parseLargeJson(std::move(body));
    std::optional<Json> answer = co_await std::move(parsing);
    co_return answer && answer->is_object() ? std::move(*answer) : Json::object();
}

} // namespace

QCoro::Task<ChatRoom> ChatService::createChatRoom(QString creatorUserId, std::optional<QString> name,
                                                  QStringList actorIds, ChatRoomType type,
                                                  std::optional<QString> teamId, QStringList guestAddresses,
                                                  std::optional<RoomVisibility> visibility) const
{
    std::optional<QString> otherActor;
    if (type == ChatRoomType::direct && actorIds.size() == 2) {
        for (const QString& id : actorIds) {
            if (id != creatorUserId) {
                otherActor = id;
                break;
            }
        }
    }
    if (otherActor) {
        Json body = Json::object();
        body["other_actor_id"] = otherActor->toStdString();
        body["chat_name"] = roomsOptionalText(name);
        body["team_id"] = roomsOptionalText(teamId);
        const ChatHttpResponse response =
            co_await httpPost(backendUrl(QStringLiteral("/api/v1/chat/direct")), authHeaders(), roomsBody(body));
        if (!response.isSuccess())
            throw RoomCommandException::fromResponse(response.status, response.body);
        Json answer = co_await parseLargeJsonOrThrow(response.body);
        const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
        const auto id = JsonRead::text(answer, "id");
        if (!id)
            throw ChatFormatError("direct room answer has no id");
        ChatRoom room;
        room.id = *id;
        room.name = JsonRead::text(answer, "name");
        room.description = JsonRead::text(answer, "description");
        room.type = ChatRoomType::direct;
        room.isPrivate = JsonRead::boolean(answer, "is_private").value_or(true);
        room.visibility = roomVisibilityFromString(JsonRead::text(answer, "visibility"));
        room.participantIds.append(creatorUserId);
        room.participantIds.append(*otherActor);
        room.adminIds = JsonRead::stringList(answer, "admin_ids");
        room.teamId = JsonRead::text(answer, "team_id");
        room.allowAiAssistant = JsonRead::boolean(answer, "allow_ai_assistant").value_or(true);
        const Json* settings = JsonRead::field(answer, "notification_settings");
        if (const auto decoded = settings ? decodeNotificationSettings(*settings) : std::nullopt)
            room.notificationSettings = *decoded;
        room.createdBy = JsonRead::text(answer, "created_by").value_or(creatorUserId);
        const auto createdAt = JsonRead::text(answer, "created_at");
        const auto updatedAt = JsonRead::text(answer, "updated_at");
        if (!createdAt || !updatedAt)
            throw ChatFormatError("direct room answer has no created_at or updated_at");
        room.createdAt = parseServerUtc(*createdAt);
        room.updatedAt = parseServerUtc(*updatedAt);
        co_return room;
    }

    const Instant now = Clock::instance().now();
    Json ids = Json::array();
    for (const QString& id : actorIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["name"] = roomsOptionalText(name);
    body["actor_ids"] = ids;
    body["type"] = chatRoomTypeName(type).toStdString();
    body["team_id"] = roomsOptionalText(teamId);
    if (!guestAddresses.isEmpty()) {
        Json guests = Json::array();
        for (const QString& address : guestAddresses)
            guests.push_back(address.toStdString());
        body["guest_addresses"] = guests;
    }
    if (visibility)
        body["visibility"] = roomVisibilityWire(*visibility).toStdString();
    const QString path = QStringLiteral("/api/v1/chat/rooms");
    const ChatHttpResponse response = co_await httpPost(backendUrl(path), authHeaders(), roomsBody(body));
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("POST", path), response);
    Json answer = co_await parseLargeJsonOrThrow(response.body);
    const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
    const auto id = JsonRead::text(answer, "id");
    if (!id)
        throw ChatFormatError("room answer has no id");
    ChatRoom room;
    room.id = *id;
    room.name = name;
    room.type = type;
    room.isPrivate = true;
    std::optional<QString> visibilityText = JsonRead::text(answer, "visibility");
    if (!visibilityText && visibility)
        visibilityText = roomVisibilityWire(*visibility);
    room.visibility = roomVisibilityFromString(visibilityText);
    room.participantIds = actorIds;
    room.adminIds.append(creatorUserId);
    room.teamId = answer.contains("team_id") ? JsonRead::text(answer, "team_id") : teamId;
    room.createdBy = creatorUserId;
    room.createdAt = now;
    room.updatedAt = now;
    co_return room;
}

bool ChatService::isBlockedByPeerRefusal(const std::exception& error)
{
    const auto* refusal = dynamic_cast<const RoomCommandException*>(&error);
    return refusal && refusal->statusCode() == 403
        && refusal->message() == QLatin1String("this person is not accepting messages from you");
}

QCoro::Task<ChatRoom> ChatService::createTaskThreadRoom(QString taskId, std::optional<QString> name, bool isPrivate,
                                                        QStringList seatActorIds) const
{
    const QString trimmed = name.value_or(QString()).trimmed();
    Json body = Json::object();
    body["task_id"] = taskId.toStdString();
    body["name"] = trimmed.isEmpty() ? Json() : Json(trimmed.toStdString());
    if (isPrivate)
        body["private"] = true;
    if (!seatActorIds.isEmpty()) {
        Json seats = Json::array();
        for (const QString& id : seatActorIds)
            seats.push_back(id.toStdString());
        body["seat_actor_ids"] = seats;
    }
    const QString path = QStringLiteral("/api/v1/chat/task-thread");
    const ChatHttpResponse response = co_await httpPost(backendUrl(path), authHeaders(), roomsBody(body));
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("POST", path), response);
    Json answer = co_await parseLargeJsonOrThrow(response.body);
    const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
    const Json* thread = JsonRead::object(answer, "thread");
    if (!thread)
        throw ChatFormatError("task thread answer has no thread");
    co_return ChatRoom::fromMap(*thread);
}

QCoro::Task<QString> ChatService::createTaskThread(QString taskId, QString name) const
{
    const ChatRoom room = co_await createTaskThreadRoom(std::move(taskId), std::move(name));
    co_return room.id;
}

QCoro::Task<QString> ChatService::materializePendingTaskChat(QString taskId) const
{
    const QString path = QStringLiteral("/api/v1/chat/task-room");
    const ChatHttpResponse response =
        co_await httpPost(backendUrl(path), authHeaders(), roomsBodyOf("task_id", taskId));
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("POST", path), response);
    const auto roomId = JsonRead::text(co_await parseLargeJsonOrThrow(response.body), "room_id");
    if (!roomId)
        throw ChatFormatError("task room answer has no room_id");
    co_return *roomId;
}

QCoro::Task<void> ChatService::updateChatRoom(QString roomId, RoomUpdate update) const
{
    Json body = Json::object();
    if (update.name)
        body["name"] = update.name->toStdString();
    if (update.visibility)
        body["visibility"] = roomVisibilityWire(*update.visibility).toStdString();
    if (update.openEarlierWork)
        body["open_earlier_work"] = true;
    if (update.defaultListSection)
        body["default_list_section"] = chatListSectionName(*update.defaultListSection).toStdString();
    if (body.empty())
        co_return;
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId));
    const ChatHttpResponse response = co_await httpPatch(url, roomsBody(body), authHeaders());
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("PATCH", QStringLiteral("/api/v1/chats/") + roomId), response);
}

QCoro::Task<void> ChatService::deleteRoom(QString roomId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId));
    const ChatHttpResponse response = co_await httpDelete(url, authHeaders());
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("DELETE", QStringLiteral("/api/v1/chats/") + roomId), response);
}

QCoro::Task<void> ChatService::exitGroup(QString roomId, QString userId) const
{
    co_await removeParticipant(std::move(roomId), std::move(userId));
}

QCoro::Task<void> ChatService::removeParticipant(QString roomId, QString actorId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/participants/") + BackendJsonClient::pathPart(actorId));
    const ChatHttpResponse response = co_await httpDelete(url, authHeaders());
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("DELETE", QStringLiteral("/api/v1/chats/") + roomId + QStringLiteral("/participants/")
                                                  + actorId),
                  response);
}

QCoro::Task<void> ChatService::removeGroupChatFromAccount(QString roomId, QString userId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/participants/") + BackendJsonClient::pathPart(userId));
    const ChatHttpResponse response = co_await httpDelete(url, authHeaders());
    if (response.status >= 400)
        roomsFail(roomsFailedPrefix("DELETE", QStringLiteral("/api/v1/chats/") + roomId + QStringLiteral("/participants/")
                                                  + userId),
                  response);
}

QCoro::Task<void> ChatService::deleteDirectChat(QString roomId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/self"));
    const ChatHttpResponse response = co_await httpDelete(url, authHeaders());
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("DELETE", QStringLiteral("/api/v1/chats/") + roomId + QStringLiteral("/self")),
                  response);
}

QCoro::Task<QString> ChatService::addParticipant(QString roomId, QString actorId, bool shareHistory) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chats/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/participants"));
    Json body = Json::object();
    body["actor_ids"] = Json::array();
    body["actor_ids"].push_back(actorId.toStdString());
    body["share_history"] = shareHistory;
    const ChatHttpResponse response = co_await httpPost(url, authHeaders(), roomsBody(body));
    if (!response.isSuccess())
        roomsFail(QStringLiteral("Failed to add participant (") + actorId + QStringLiteral(") to chat ") + roomId
                      + QStringLiteral(": "),
                  response);
    Json answer = co_await roomsAnswerObject(response.body);
    const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
    if (JsonRead::text(answer, "status") == QLatin1String("moved")) {
        if (const auto moved = JsonRead::text(answer, "room_id"))
            co_return *moved;
    }
    co_return roomId;
}

QCoro::Task<QStringList> ChatService::setRoomMemberLevel(QString roomId, QString actorId, QString level) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/members/") + BackendJsonClient::pathPart(actorId)
                                + QStringLiteral("/level"));
    const ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response =
        co_await httpPut(url, roomsBodyOf("level", level), headers);
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    Json answer = co_await roomsAnswerObject(response.body);
    const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
    co_return JsonRead::stringList(answer, "admin_ids");
}

QCoro::Task<void> ChatService::updateNotificationLevel(QString roomId, QString level,
                                                       std::optional<SendPermit> permit) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/notification-level"));
    // The permit is checked before anything is sent.
    const ChatHeaders headers = headersFor(permit);
    const ChatHttpResponse response = co_await httpPut(url, roomsBodyOf("level", level), headers);
    if (!response.isSuccess())
        roomsFail(roomsFailedPrefix("PUT", QStringLiteral("/api/v1/chat/rooms/") + roomId
                                              + QStringLiteral("/notification-level")),
                  response);
}

QCoro::Task<QString> ChatService::uploadRoomAvatar(QString roomId, QString filePath) const
{
    // The room's account speaks, not whoever the process shows signed in when the upload starts.
    const BackendJsonClient client([this] { return currentToken(); });
    const HttpMultipartPart file{QStringLiteral("file"), QFileInfo(filePath).fileName(), {}, {}, filePath};
    const Json answer = jsonObject(co_await client.post(QStringLiteral("/chats/") + BackendJsonClient::pathPart(roomId)
                                                            + QStringLiteral("/avatar"),
                                                        BackendRequestBody::multipart(QList<HttpMultipartPart>() << file)));
    const auto url = JsonRead::text(answer, "avatar_url");
    if (!url)
        throw JsonFormatError("no avatar_url");
    co_return *url;
}

QCoro::Task<Json> ChatService::renameActor(QString actorId, QString displayName) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/actors/") + BackendJsonClient::pathPart(actorId));
    const ChatHttpResponse response =
        co_await httpPatch(url, roomsBodyOf("display_name", displayName), authHeaders());
    Json answer = (co_await parseLargeJson(response.body)).value_or(Json());
    if (response.status != 200 || !answer.is_object())
        throw RoomCommandException::fromResponse(response.status, response.body);
    co_return answer;
}

QCoro::Task<Json> ChatService::updateActorWake(QString actorId, QString notWhen, QString when) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/actors/") + BackendJsonClient::pathPart(actorId)
                                + QStringLiteral("/wake"));
    Json body = Json::object();
    body["when"] = when.toStdString();
    body["not_when"] = notWhen.toStdString();
    const ChatHttpResponse response = co_await httpPatch(url, roomsBody(body), authHeaders());
    Json answer = (co_await parseLargeJson(response.body)).value_or(Json());
    if (response.status != 200 || !answer.is_object())
        throw RoomCommandException::fromResponse(response.status, response.body);
    co_return answer;
}

} // namespace tolvik
