#include "services/chat/chat_service.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/composer/chat_send_fields.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_send_request.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QUuid>

#include <stdexcept>

namespace tolvik {
namespace chat_service_send_detail {

const QLoggingCategory& chatSendLog()
{
    return logCategory("chat.send");
}

bool chatSendIsPrivate(const std::optional<QString>& audience)
{
    return audience && *audience == QLatin1String("private");
}

QString chatSendAudienceOrInternal(const std::optional<QString>& audience)
{
    return audience ? *audience : QStringLiteral("internal");
}

ChatSendFields chatSendFieldsFor(const QString& id, const QString& roomId, const QString& content,
                                 MessageType messageType, const QString& senderName,
                                 const std::optional<QString>& fileUrl, const std::optional<QString>& deviceId,
                                 const ChatSendMessageOptions& options)
{
    const bool isPrivate = chatSendIsPrivate(options.audience);
    ChatSendFields fields;
    fields.id = id;
    fields.roomId = roomId;
    fields.content = content;
    fields.messageType = messageTypeName(messageType);
    if (!options.nameFromAccount) {
        fields.senderName = senderName;
        fields.senderAvatar = options.senderAvatar;
    }
    fields.replyToMessageId = options.replyToId;
    fields.fileUrl = chatMediaPath(fileUrl);
    fields.fileName = options.fileName;
    fields.fileSize = options.fileSize;
    fields.mentions = ChatSendFields::mentionsJson(options.mentions);
    fields.aiContext = options.aiContext;
    fields.isForwarded = options.isForwarded;
    if (options.audience)
        fields.audience = Json(*options.audience);
    if (isPrivate && options.privateTo)
        fields.privateTo = ChatSendFields::textList(*options.privateTo);
    if (!isPrivate)
        fields.shareUnreadable = options.shareUnreadable;
    if (deviceId)
        fields.metadata = Json{{"sender_device_id", *deviceId}};
    fields.createdAt = options.createdAt;
    fields.turnContext = options.turnContext;
    return fields;
}

Json chatDryRunBody(const QString& roomId, const QString& content)
{
    return Json{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                {"room_id", roomId},
                {"content", content},
                {"message_type", "text"}};
}

[[noreturn]] void chatSendSignedOut()
{
    throw ApiError(QStringLiteral("Not signed in."));
}

} // namespace chat_service_send_detail

QCoro::Task<ChatMessage> ChatService::sendMessage(QString content, MessageType messageType, QString roomId,
                                                  QString senderId, QString senderName, ChatSendMessageOptions options)
{
    const Instant createdAt = options.createdAt.value_or(Clock::instance().now());
    const QString id = options.withId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A file still on this device was never uploaded: nothing to point at.
    const std::optional<QString> fileUrl
        = isLocalDeviceMediaPath(options.fileUrl) ? std::nullopt : chatMediaUrl(options.fileUrl);
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> deviceId = co_await senderDeviceId();
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (!options.permit)
        requireSignedInAs(senderId);

    const bool isPrivate = chat_service_send_detail::chatSendIsPrivate(options.audience);
    const ChatSendFields fields = chat_service_send_detail::chatSendFieldsFor(
        id, roomId, content, messageType, senderName, fileUrl, deviceId, options);

    ChatSendRequestOptions request;
    request.tokenSource = _options.freshToken;
    request.transport = _options.transport;
    request.signedOut = &chat_service_send_detail::chatSendSignedOut;
    const Json answer = co_await postChatSend(fields.toRequestBody(), options.permit, std::move(request));

    const std::optional<qint64> sequence = JsonRead::integer(answer, "server_seq_id");

    // Sent after its service ended: the message went out, but nothing more is told or cached.
    const bool stillCurrent = alive
                              && (options.permit ? !(options.permit->isRefused && options.permit->isRefused())
                                                 : isSignedInAs(senderId));
    if (stillCurrent) {
        try {
            reportMentionSeating(MentionSeatingOutcome::fromSendResponse(answer, options.mentions, roomId));
        } catch (...) {
            // The message is stored; a malformed report only loses the notice.
            logCaughtFailure(chat_service_send_detail::chatSendLog(), "reading the mention seating");
        }
    }

    ChatMessage sent;
    sent.id = id;
    sent.roomId = roomId;
    sent.content = content;
    sent.messageType = messageType;
    sent.senderId = senderId;
    sent.senderName = senderName;
    sent.senderAvatar = options.senderAvatar;
    sent.fileUrl = fileUrl;
    sent.fileName = options.fileName;
    sent.fileSize = options.fileSize;
    sent.createdAt = createdAt;
    sent.replyToId = options.replyToId;
    sent.mentions = options.mentions;
    sent.aiContext = options.aiContext;
    sent.isDelivered = true;
    sent.isRead = false;
    sent.isOptimistic = false;
    sent.isForwarded = options.isForwarded;
    sent.audience = chat_service_send_detail::chatSendAudienceOrInternal(options.audience);
    if (isPrivate)
        sent.privateTo = options.privateTo;
    sent.status = MessageStatus::pending;
    sent.retryCount = 0;
    sent.downloadStatus = 0;
    sent.serverSeqId = sequence;

    const bool confirmsCopies = alive && options.permit && options.permit->preSendCheck;
    if (stillCurrent || confirmsCopies) {
        try {
            QList<ChatMessage> toCache;
            toCache.append(sent);
            co_await chatCache().messages().saveMessages(std::move(toCache));
        } catch (...) {
            logCaughtFailure(chat_service_send_detail::chatSendLog(), "caching a sent message");
        }
    }
    co_return sent;
}

QCoro::Task<QList<UnreadableLink>> ChatService::checkUnreadableLinks(QString roomId, QString content) const
{
    const Json body = chat_service_send_detail::chatDryRunBody(roomId, content);
    ChatHeaders headers = co_await freshAuthHeaders();
    const ChatHttpResponse response
        = co_await httpPost(backendUrl(QStringLiteral("/api/v1/chat/send?dry_run=true")), std::move(headers),
                            toJsonBytes(body));
    if (response.status != 200)
        throw std::runtime_error("dry-run send failed: " + std::to_string(response.status));
    std::optional<Json> answer = co_await parseLargeJson(response.body);
    const FreeLargeJsonOnPool freeAnswer(answer, response.body.size());
    const Json none;
    co_return parseUnreadableLinks(answer ? *answer : none);
}

} // namespace tolvik
