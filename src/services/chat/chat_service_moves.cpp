#include "services/chat/chat_service.h"

#include "services/backend/backend_json_client.h"
#include "services/chat/chat_json_decode.h"

namespace tolvik {
namespace {

void chatMovesAddTarget(Json& body, const MoveTarget& target)
{
    if (const auto* room = std::get_if<MoveToRoom>(&target)) {
        body["target_room_id"] = room->targetRoomId;
        return;
    }
    const auto& thread = std::get<MoveToNewThread>(target);
    Json newThread = Json::object();
    newThread["title"] = thread.title ? Json(*thread.title) : Json(nullptr);
    newThread["private"] = thread.isPrivate;
    body["new_thread"] = std::move(newThread);
}

// Bodies are built outside the coroutines: GCC 12 cannot keep brace-initialised
// string arrays in a coroutine frame.
QByteArray chatMovesPreviewBody(const QStringList& messageIds, const MoveTarget& target)
{
    Json body = Json::object();
    body["message_ids"] = messageIds;
    chatMovesAddTarget(body, target);
    return toJsonBytes(body);
}

QByteArray chatMovesMoveBody(const QStringList& messageIds, MoveMode mode, const QString& requestId,
                             bool confirmDisclosure, const MoveTarget& target)
{
    Json body = Json::object();
    body["message_ids"] = messageIds;
    body["mode"] = moveModeWire(mode);
    body["request_id"] = requestId;
    body["confirm_disclosure"] = confirmDisclosure;
    chatMovesAddTarget(body, target);
    return toJsonBytes(body);
}

QByteArray chatMovesThreadBody(const QString& targetRoomId, const std::optional<QString>& requestId,
                               std::optional<bool> confirmDisclosure)
{
    Json body = Json::object();
    body["target_room_id"] = targetRoomId;
    if (requestId)
        body["request_id"] = *requestId;
    if (confirmDisclosure)
        body["confirm_disclosure"] = *confirmDisclosure;
    return toJsonBytes(body);
}

QUrl chatMovesThreadUrl(const QString& threadId, const char* action)
{
    return ChatService::backendUrl(QStringLiteral("/api/v1/chat/threads/") + BackendJsonClient::pathPart(threadId)
                                   + QLatin1Char('/') + QString::fromLatin1(action));
}

} // namespace

QCoro::Task<AccessPreview> ChatService::previewMessageMove(QStringList messageIds, MoveTarget target) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/messages/move-preview"));
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response = co_await httpPost(url, std::move(headers), chatMovesPreviewBody(messageIds, target));
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    co_return AccessPreview::fromJson(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
}

QCoro::Task<MoveResult> ChatService::moveMessages(bool confirmDisclosure, QStringList messageIds, MoveMode mode,
                                                  std::optional<SendPermit> permit, QString requestId,
                                                  MoveTarget target) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/messages/move"));
    ChatHeaders headers = co_await freshAuthHeaders();
    allow(permit, headers);
    const ChatHttpResponse response = co_await httpPost(
        url, std::move(headers), chatMovesMoveBody(messageIds, mode, requestId, confirmDisclosure, target));
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    co_return MoveResult::fromJson(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
}

QCoro::Task<AccessPreview> ChatService::previewThreadMove(QString threadId, QString targetRoomId) const
{
    const QUrl url = chatMovesThreadUrl(threadId, "move-preview");
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response
        = co_await httpPost(url, std::move(headers), chatMovesThreadBody(targetRoomId, std::nullopt, std::nullopt));
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
    co_return AccessPreview::fromJson(co_await decodeJsonOffMainThread(QString::fromUtf8(response.body)));
}

QCoro::Task<void> ChatService::moveThread(bool confirmDisclosure, QString requestId, QString targetRoomId,
                                          QString threadId) const
{
    const QUrl url = chatMovesThreadUrl(threadId, "move");
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response
        = co_await httpPost(url, std::move(headers), chatMovesThreadBody(targetRoomId, requestId, confirmDisclosure));
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
}

QCoro::Task<void> ChatService::unplaceMessage(QString roomId, QString messageId) const
{
    const QUrl url = backendUrl(QStringLiteral("/api/v1/chat/rooms/") + BackendJsonClient::pathPart(roomId)
                                + QStringLiteral("/placements/") + BackendJsonClient::pathPart(messageId));
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response = co_await httpDelete(url, std::move(headers));
    if (!response.isSuccess())
        throw RoomCommandException::fromResponse(response.status, response.body);
}

} // namespace tolvik
