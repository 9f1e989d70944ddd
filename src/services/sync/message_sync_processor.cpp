#include "services/sync/message_sync_processor.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/composer/chat_send_fields.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_send_request.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/device/device_info_service.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QUrl>

#include <exception>

namespace tolvik {

// Named, not anonymous: coroutine frames hold it.
namespace message_sync_detail {

// How a failed resend is settled.
enum class MessageSyncFailure {
    withheld,
    signedOut,
    network,
    alreadyStored,
    other,
};

} // namespace message_sync_detail

namespace {

using message_sync_detail::MessageSyncFailure;

MessageSyncFailure messageSyncClassify(const std::exception_ptr& error)
{
    if (failureAs<SendWithheldException>(error))
        return MessageSyncFailure::withheld;
    if (failureAs<NotSignedInException>(error))
        return MessageSyncFailure::signedOut;
    if (failureAs<TransportError>(error) || failureAs<TimeoutError>(error))
        return MessageSyncFailure::network;
    // A unique-key refusal: the message is stored there already.
    return classifyOutboxError(error) == OutboxErrorKind::duplicate ? MessageSyncFailure::alreadyStored
                                                                    : MessageSyncFailure::other;
}

QString messageSyncText(const Json& row, std::string_view key, const QString& fallback = QString())
{
    return JsonRead::text(row, key).value_or(fallback);
}

std::optional<QString> messageSyncOwner(const Json& row)
{
    const QString owner = ChatMessage::fromMap(row).senderId;
    return owner.isEmpty() ? std::nullopt : std::optional<QString>(owner);
}

// A value stored either as JSON or as the JSON text of it.
std::optional<Json> messageSyncJsonOf(const Json& row, std::string_view key)
{
    const Json* value = JsonRead::field(row, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        return *value;
    const Json parsed = Json::parse(value->get<std::string>(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<Json> messageSyncList(const Json& row, std::string_view key)
{
    auto value = messageSyncJsonOf(row, key);
    return value && value->is_array() ? value : std::nullopt;
}

std::optional<Json> messageSyncObject(const Json& row, std::string_view key)
{
    auto value = messageSyncJsonOf(row, key);
    return value && value->is_object() && !value->empty() ? value : std::nullopt;
}

ChatSendFields messageSyncFieldsOf(const Json& row, const std::optional<QString>& deviceId)
{
    ChatSendFields fields;
    fields.id = messageSyncText(row, "id");
    fields.roomId = messageSyncText(row, "room_id");
    fields.content = messageSyncText(row, "content");
    fields.messageType = JsonRead::text(row, "message_type");
    fields.senderName = JsonRead::text(row, "sender_name");
    fields.senderAvatar = JsonRead::text(row, "sender_avatar");
    fields.replyToMessageId = JsonRead::text(row, "reply_to_id");
    fields.fileUrl = JsonRead::text(row, "file_url");
    fields.fileName = JsonRead::text(row, "file_name");
    fields.fileSize = JsonRead::integer(row, "file_size");
    fields.callType = JsonRead::text(row, "call_type");
    fields.callStatus = JsonRead::text(row, "call_status");
    fields.callDuration = JsonRead::integer(row, "call_duration");
    fields.mentions = messageSyncList(row, "mentions");
    fields.callParticipants = messageSyncList(row, "call_participants");
    if (JsonRead::integer(row, "is_forwarded") == 1)
        fields.isForwarded = true;
    fields.aiContext = messageSyncObject(row, "ai_context");
    Json metadata = messageSyncObject(row, "metadata").value_or(Json::object());
    if (deviceId)
        metadata["sender_device_id"] = deviceId->toStdString();
    if (!metadata.empty())
        fields.metadata = std::move(metadata);
    if (const auto created = JsonRead::text(row, "created_at"))
        fields.createdAt = parseIsoLenient(*created);
    if (JsonRead::text(row, "audience") == QLatin1String("private")) {
        fields.audience = Json("private");
        const auto privateTo = messageSyncJsonOf(row, "private_to");
        fields.privateTo = ChatSendFields::textList(privateTo ? JsonRead::stringList(*privateTo) : QStringList());
    }
    return fields;
}

} // namespace

MessageSyncProcessor::MessageSyncProcessor(Options options)
    : _options(std::move(options))
{}

QString MessageSyncProcessor::filePathOf(const QString& address)
{
    if (!address.startsWith(QLatin1String("file://")))
        return address;
    const QString rest = address.mid(7);
    if (!rest.startsWith(QLatin1Char('/')))
        return rest;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return address;
    return url.toLocalFile();
}

QCoro::Task<void> MessageSyncProcessor::requeueLocalMediaForUpload(Json row, QString id, QString roomId)
{
    if (id.isEmpty() || roomId.isEmpty())
        co_return;
    // No await before the queue call: the caller checked the processor.
    co_await database().queues().queueUpload(id, roomId, filePathOf(messageSyncText(row, "file_url")),
                                             messageSyncText(row, "file_name", QStringLiteral("file")),
                                             messageSyncText(row, "message_type", QStringLiteral("file")),
                                             JsonRead::text(row, "content"));
}

QCoro::Task<void> MessageSyncProcessor::copyOrphan(Json row)
{
    const QString id = messageSyncText(row, "id");
    if (id.isEmpty())
        co_return;
    // The outbox runs the copy in its drain's turn, possibly after the processor ended.
    std::function<QCoro::Task<void>()> work = [this, alive = _alive.guard(), row, id]() -> QCoro::Task<void> {
        if (!alive)
            co_return;
        ChatSendQueueStore& queues = database().queues();
        const bool unsent = co_await queues.isMessageUnsent(id);
        if (!alive || !unsent)
            co_return;
        const QString roomId = messageSyncText(row, "room_id");
        if (isLocalDeviceMediaPath(JsonRead::text(row, "file_url"))) {
            co_await requeueLocalMediaForUpload(row, id, roomId);
            co_return;
        }
        ChatSendQueueStore::QueuedMessage copy;
        copy.id = id;
        copy.chatId = roomId;
        copy.content = messageSyncText(row, "content");
        copy.messageType = messageSyncText(row, "message_type", QStringLiteral("text"));
        copy.fileUrl = JsonRead::text(row, "file_url");
        copy.fileName = JsonRead::text(row, "file_name");
        copy.fileSize = JsonRead::integer(row, "file_size");
        copy.replyToId = JsonRead::text(row, "reply_to_id");
        copy.senderId = messageSyncOwner(row).value_or(QString());
        copy.senderName = messageSyncText(row, "sender_name", QStringLiteral("User"));
        copy.senderAvatar = JsonRead::text(row, "sender_avatar");
        co_await queues.queueMessageForRetry(std::move(copy));
    };
    try {
        co_await outbox().copyInDrain(id, std::move(work));
    } catch (const std::exception& error) {
        // The row stays unsent in the file, so the next drain copies it again; the other
        // orphans are still copied now.
        qCWarning(logCategory("sync.messages")) << "copying an unsent message into the queue failed:" << id
                                                << error.what();
    }
}

QCoro::Task<int> MessageSyncProcessor::drainOfflineMessageQueue()
{
    const AliveGuard alive = _alive.guard();
    const qint64 epoch = outbox().releaseEpoch();
    _withheldIds.clear();
    _signedOut = false;
    ChatSendQueueStore& queues = database().queues();
    const QList<Json> orphans = co_await queues.getOrphanedPendingMessages();
    for (const Json& orphan : orphans) {
        if (!alive)
            co_return 0;
        co_await copyOrphan(orphan);
    }
    if (!alive)
        co_return 0;

    const QList<Json> rows = co_await queues.getPendingMessages();
    int sent = 0;
    for (const Json& row : rows) {
        if (!alive)
            co_return sent;
        bool endPass = false;
        sent += co_await drainLegacyRow(row, epoch, &endPass);
        if (endPass)
            break;
    }
    co_return sent;
}

QCoro::Task<int> MessageSyncProcessor::drainLegacyRow(Json row, qint64 epoch, bool* endPass)
{
    ChatDatabaseHelper& db = database();
    ChatSendQueueStore& queues = db.queues();
    const QString id = messageSyncText(row, "id");
    const std::optional<QString> owner = messageSyncOwner(row);
    const QString roomId = messageSyncText(row, "chat_id");
    if (roomId.isEmpty()) {
        co_await queues.removeFromMessageQueue(id);
        co_return 0;
    }
    const MessageType type = messageTypeFromWire(JsonRead::field(row, "message_type") ? row["message_type"] : Json());
    const std::optional<QString> fileUrl = JsonRead::text(row, "file_url");
    const AliveGuard alive = _alive.guard();
    const std::optional<ChatMessage> cached = co_await db.messages().getMessageById(id);
    if (!alive)
        co_return 0;

    if (isLocalDeviceMediaPath(fileUrl)) {
        // A file on this device goes through the upload queue, never as an address.
        if (!owner || !cached || cached->senderId != *owner) {
            _withheldIds.insert(id);
            co_return 0;
        }
        std::function<QCoro::Task<void>()> work = [this, alive, row, id, roomId]() -> QCoro::Task<void> {
            if (!alive)
                co_return;
            ChatSendQueueStore& inTurn = database().queues();
            const bool queued = co_await inTurn.isMessageQueued(id);
            if (!alive)
                co_return;
            if (queued)
                co_await requeueLocalMediaForUpload(row, id, roomId);
            if (!alive)
                co_return;
            co_await inTurn.removeFromMessageQueue(id);
        };
        co_await outbox().copyInDrain(id, std::move(work));
        co_return 0;
    }

    ChatService& chat = *_options.chatService;
    std::function<QCoro::Task<bool>()> stillWanted = [&queues, id]() { return queues.isMessageQueued(id); };
    std::function<QCoro::Task<ChatMessage>(SendPermit)> send = [&chat, row, cached, type, roomId, owner,
                                                                 id](SendPermit permit) {
        ChatSendMessageOptions options;
        options.permit = std::move(permit);
        options.senderAvatar = JsonRead::text(row, "sender_avatar");
        options.fileUrl = JsonRead::text(row, "file_url");
        options.fileName = JsonRead::text(row, "file_name");
        options.fileSize = JsonRead::integer(row, "file_size");
        options.replyToId = JsonRead::text(row, "reply_to_id");
        options.withId = id;
        if (cached) {
            options.createdAt = cached->createdAt;
            if (cached->isPrivateAudience()) {
                options.audience = QStringLiteral("private");
                options.privateTo = cached->privateTo;
            }
        }
        return chat.sendMessage(messageSyncText(row, "content"), type, roomId, owner.value_or(QString()),
                                messageSyncText(row, "sender_name", QStringLiteral("User")), std::move(options));
    };
    std::exception_ptr failure;
    try {
        co_await outbox().sendCopy<ChatMessage>(id, owner, epoch, std::move(stillWanted), std::move(send));
    } catch (...) {
        failure = std::current_exception();
    }
    // Ended with its session: the row stays for the account's next pass.
    if (!alive)
        co_return 0;
    if (!failure) {
        co_await queues.updateMessageStatus(id, QStringLiteral("sent"));
        if (!alive)
            co_return 1;
        co_await queues.removeFromMessageQueue(id);
        co_return 1;
    }
    switch (messageSyncClassify(failure)) {
    case MessageSyncFailure::withheld: {
        const bool queued = co_await queues.isMessageQueued(id);
        if (!alive)
            co_return 0;
        if (queued)
            _withheldIds.insert(id);
        else
            co_await queues.removeFromMessageQueue(id);
        co_return 0;
    }
    case MessageSyncFailure::signedOut:
        _signedOut = true;
        *endPass = true;
        co_return 0;
    case MessageSyncFailure::network:
        *endPass = true;
        co_return 0;
    case MessageSyncFailure::alreadyStored:
        co_await queues.updateMessageStatus(id, QStringLiteral("sent"));
        if (!alive)
            co_return 1;
        co_await queues.removeFromMessageQueue(id);
        co_return 1;
    case MessageSyncFailure::other:
        break;
    }
    co_await queues.incrementMessageQueueRetry(id);
    if (!alive)
        co_return 0;
    if (JsonRead::integer(row, "retry_count").value_or(0) >= 4)
        co_await queues.updateMessageStatus(id, QStringLiteral("failed"));
    co_return 0;
}

QCoro::Task<int> MessageSyncProcessor::processPendingMessages()
{
    const AliveGuard alive = _alive.guard();
    const qint64 epoch = outbox().releaseEpoch();
    ChatSendQueueStore& queues = database().queues();
    const QList<Json> rows = co_await queues.getPendingSyncMessages();
    if (!alive || rows.isEmpty())
        co_return 0;
    std::optional<QString> deviceId;
    try {
        if (_options.deviceId)
            deviceId = co_await _options.deviceId();
        else
            deviceId = co_await DeviceInfoService::instance().getDeviceId();
    } catch (const std::exception& error) {
        logWarning("sync.messages", QStringLiteral("no device id: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!alive)
        co_return 0;
    ApiService& api = *_options.api;

    int sent = 0;
    for (const Json& row : rows) {
        if (!alive)
            co_return sent;
        const QString id = messageSyncText(row, "id");
        const qint64 retryCount = JsonRead::integer(row, "retry_count").value_or(0);
        const ChatSendFields fields = messageSyncFieldsOf(row, deviceId);
        std::function<QCoro::Task<bool>()> stillWanted = [&queues, id]() { return queues.isMessageUnsent(id); };
        std::function<QCoro::Task<Json>(SendPermit)> send = [&api, fields, id](SendPermit permit) {
            return sendChatMessage(api, fields, id, std::move(permit));
        };
        std::exception_ptr failure;
        try {
            co_await withTimeout(outbox().sendCopy<Json>(id, messageSyncOwner(row), epoch,
                                                                  std::move(stillWanted), std::move(send)),
                                 _options.sendTimeoutMs);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return sent;
        if (!failure) {
            co_await queues.updateMessageStatus(id, QStringLiteral("sent"));
            ++sent;
            continue;
        }
        const MessageSyncFailure kind = messageSyncClassify(failure);
        if (kind == MessageSyncFailure::withheld) {
            _withheldIds.insert(id);
            continue;
        }
        if (kind == MessageSyncFailure::signedOut)
            _signedOut = true;
        if (kind == MessageSyncFailure::signedOut || kind == MessageSyncFailure::network)
            break;
        co_await queues.incrementMessageRetryCount(id);
        if (alive && retryCount >= 4)
            co_await queues.updateMessageStatus(id, QStringLiteral("failed"));
    }
    co_return sent;
}

QCoro::Task<bool> MessageSyncProcessor::hasPendingWork()
{
    const AliveGuard alive = _alive.guard();
    // A sign-out closes the database while a pass may still ask: a closed one has nothing to send.
    if (database().isClosed())
        co_return false;
    ChatSendQueueStore& queues = database().queues();
    const QList<Json> queued = co_await queues.getPendingMessages();
    if (!alive)
        co_return false;
    for (const Json& row : queued) {
        if (!_withheldIds.contains(messageSyncText(row, "id")))
            co_return true;
    }
    if (database().isClosed())
        co_return false;
    const QList<Json> pending = co_await queues.getPendingSyncMessages();
    if (!alive)
        co_return false;
    for (const Json& row : pending) {
        if (!_withheldIds.contains(messageSyncText(row, "id")))
            co_return true;
    }
    co_return false;
}

QCoro::Task<void> dropOutboxCopies(QString messageId, ChatDatabaseHelper& database, const OutboxRegistry& outbox)
{
    co_await database.queues().dropUnsentCopies(messageId, outbox.hasLanded(messageId));
}

} // namespace tolvik
