#include "services/sync/offline_upload_sync_service.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_media_send.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "utils/async/async_errors.h"
#include "utils/async/run_with_concurrency.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QFileInfo>

#include <exception>
#include <memory>
#include <vector>

namespace tolvik {

// Named, not anonymous: coroutine frames hold it.
namespace offline_upload_detail {

enum class UploadFailure {
    withheld,
    signedOut,
    transient,
    permanent,
};

} // namespace offline_upload_detail

namespace {

using offline_upload_detail::UploadFailure;

UploadFailure offlineUploadClassify(const std::exception_ptr& error)
{
    if (failureAs<SendWithheldException>(error))
        return UploadFailure::withheld;
    if (failureAs<NotSignedInException>(error))
        return UploadFailure::signedOut;
    return isTransientUploadError(error) ? UploadFailure::transient : UploadFailure::permanent;
}

// The text at `key`; an empty or missing one gives `fallback`.
QString offlineUploadText(const Json& row, std::string_view key, const QString& fallback = QString())
{
    const std::optional<QString> text = JsonRead::text(row, key);
    return text && !text->isEmpty() ? *text : fallback;
}

// The message type whose name is `name`; file for any other name.
MessageType offlineUploadMessageType(const QString& name)
{
    for (int i = 0; i <= static_cast<int>(MessageType::poll); ++i) {
        const auto type = static_cast<MessageType>(i);
        if (messageTypeName(type) == name)
            return type;
    }
    return MessageType::file;
}

} // namespace

OfflineUploadSyncService::OfflineUploadSyncService(Options options, QObject* parent)
    : QObject(parent)
    , _options(options)
{}

bool OfflineUploadSyncService::sameAccount(qint64 generation) const
{
    return generation == outbox().releaseEpoch();
}

QCoro::Task<int> OfflineUploadSyncService::syncPendingUploads()
{
    if (_running)
        co_return 0;
    _running = true;
    _skipped.clear();
    _blockedOnSignIn = false;
    _markedFailed = false;
    const qint64 generation = outbox().releaseEpoch();
    auto results = std::make_shared<QList<UploadResult>>();
    const AliveGuard alive = _alive.guard();
    try {
        const QList<Json> rows = co_await database().queues().getPendingUploads();
        if (!alive)
            co_return 0;
        if (!rows.isEmpty() && !chat().signedInUserId()) {
            _blockedOnSignIn = true;
        } else {
            for (qsizetype start = 0; start < rows.size(); start += kGroupSize) {
                std::vector<std::function<QCoro::Task<void>()>> jobs;
                for (const Json& row : rows.mid(start, kGroupSize))
                    jobs.push_back([this, alive, row, generation, results] {
                        return uploadInto(this, alive, row, generation, results);
                    });
                const qsizetype before = results->size();
                co_await runJobsWithConcurrency(std::move(jobs), kGroupSize);
                if (!alive)
                    co_return 0;
                // A network failure stops the pass after the group it happened in.
                if (results->mid(before).contains(UploadResult::networkError))
                    break;
            }
        }
    } catch (const std::exception& error) {
        logWarning("sync.uploads", QStringLiteral("upload pass ended: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!alive)
        co_return 0;
    _running = false;
    const int synced = static_cast<int>(results->count(UploadResult::synced));
    if ((synced > 0 || _markedFailed) && sameAccount(generation))
        Q_EMIT changes();
    co_return synced;
}

QCoro::Task<void> OfflineUploadSyncService::uploadInto(OfflineUploadSyncService* self, AliveGuard alive, Json row,
                                                       qint64 generation,
                                                       std::shared_ptr<QList<UploadResult>> results)
{
    // A job started after the service ended must not reach it.
    if (!alive)
        co_return;
    results->append(co_await self->uploadOne(std::move(row), generation));
}

QCoro::Task<bool> OfflineUploadSyncService::hasPendingWork()
{
    const AliveGuard alive = _alive.guard();
    const QList<Json> rows = co_await database().queues().getPendingUploads();
    if (!alive)
        co_return false;
    for (const Json& row : rows) {
        if (!_skipped.contains(offlineUploadText(row, "id")))
            co_return true;
    }
    co_return false;
}

QCoro::Task<int> OfflineUploadSyncService::gcOrphanedOptimisticMessages()
{
    int deleted = 0;
    try {
        deleted = co_await database().queues().deleteCompletedOptimisticMessages();
    } catch (const std::exception& error) {
        logWarning("sync.uploads", QStringLiteral("sweep failed: %1").arg(QString::fromUtf8(error.what())));
    }
    co_return deleted;
}

QCoro::Task<void> OfflineUploadSyncService::drainAtStart()
{
    const AliveGuard alive = _alive.guard();
    co_await gcOrphanedOptimisticMessages();
    if (!alive)
        co_return;
    co_await syncPendingUploads();
}

QCoro::Task<void> OfflineUploadSyncService::dropRow(QString id)
{
    const AliveGuard alive = _alive.guard();
    co_await database().queues().markUploadComplete(id);
    if (!alive)
        co_return;
    co_await outboxCache().evict(id);
}

QCoro::Task<OfflineUploadSyncService::UploadResult> OfflineUploadSyncService::uploadOne(Json row, qint64 generation)
{
    const QString id = offlineUploadText(row, "id");
    const QString roomId = offlineUploadText(row, "chat_id");
    const QString filePath = offlineUploadText(row, "file_path");
    const QString fileName = offlineUploadText(row, "file_name", QStringLiteral("file"));
    const QString fileType = offlineUploadText(row, "file_type", QStringLiteral("file"));
    const std::optional<QString> messageContent = JsonRead::text(row, "message_content");
    // Every step after an await checks this first: a service that ended with its
    // session leaves the row as it is, for the account's next sign-in.
    const AliveGuard alive = _alive.guard();
    ChatSendQueueStore& queues = database().queues();
    if (id.isEmpty() || roomId.isEmpty() || filePath.isEmpty()) {
        if (!id.isEmpty())
            co_await queues.markUploadComplete(id);
        co_return UploadResult::skipped;
    }
    const bool stillQueued = co_await queues.isUploadQueued(id);
    if (!alive)
        co_return UploadResult::skipped;
    if (!stillQueued) {
        co_await dropRow(id);
        co_return UploadResult::skipped;
    }
    const std::optional<ChatMessage> queued = co_await database().messages().getMessageById(id);
    if (!alive)
        co_return UploadResult::skipped;
    const std::optional<QString> signedIn = chat().signedInUserId();
    if (!sameAccount(generation) || !queued || !signedIn || queued->senderId != *signedIn) {
        // Another account's row waits for that account.
        _skipped.insert(id);
        co_return UploadResult::skipped;
    }

    const qint64 startedMicros = Clock::instance().monotonicMicros();
    const QFileInfo file(filePath);
    const bool present = file.isFile();
    const qint64 size = present ? file.size() : 0;
    ChatAnalytics& analytics = ChatAnalytics::instance();
    analytics.mediaUploadStarted(id, fileType, roomId, size);
    if (!present) {
        if (sameAccount(generation)) {
            analytics.mediaUploadFinished(id, QStringLiteral("source_file_missing"), fileType, roomId, false);
            _markedFailed = true;
        }
        // Nothing can send it any more; the sender sees it failed instead of pending forever.
        co_await queues.updateMessageStatus(id, messageStatusName(MessageStatus::failed));
        if (alive)
            co_await dropRow(id);
        co_return UploadResult::skipped;
    }

    std::exception_ptr failure;
    std::optional<ChatMessage> sent;
    try {
        const QString address = co_await chat().uploadChatFile(roomId, filePath, fileName, chatUploadContentType(fileName));
        if (!alive)
            co_return UploadResult::skipped;
        const MessageType type = offlineUploadMessageType(fileType);
        const std::optional<ChatMessage> current = co_await database().messages().getMessageById(id);
        if (!alive)
            co_return UploadResult::skipped;
        if (!current || current->isDeleted)
            throw SendWithheldException();
        QString content = current->content;
        if (content.isEmpty())
            content = messageContent && !messageContent->isEmpty() ? *messageContent : fileName;
        ChatSendQueueStore* queue = &queues;
        std::function<QCoro::Task<bool>()> stillWanted = [queue, id] { return queue->isUploadQueued(id); };
        ChatService* service = &chat();
        const ChatMessage message = *current;
        std::function<QCoro::Task<ChatMessage>(SendPermit)> send = [service, message, content, type, roomId, address,
                                                                     fileName, size, id](SendPermit permit) {
            ChatSendMessageOptions options;
            options.fileUrl = address;
            options.fileName = fileName;
            options.fileSize = size;
            options.createdAt = message.createdAt;
            options.withId = id;
            options.audience = message.chosenSendAudience();
            options.privateTo = message.privateTo;
            options.permit = std::move(permit);
            return service->sendMessage(content, type, roomId, message.senderId, message.senderName,
                                        std::move(options));
        };
        co_await outbox().sendCopy<ChatMessage>(id, message.senderId, generation, std::move(stillWanted),
                                                         std::move(send));
        ChatMessage::Changes changes;
        changes.fileUrl = chatMediaUrl(address);
        changes.fileName = fileName;
        changes.fileSize = size;
        changes.status = MessageStatus::sent;
        changes.isDelivered = true;
        changes.isOptimistic = false;
        sent = message.copyWith(changes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return UploadResult::skipped;

    if (!failure) {
        // The backend has it: a failed local save must not make it go out again.
        QList<ChatMessage> saved;
        saved.append(*sent);
        try {
            co_await database().messages().saveMessages(std::move(saved));
        } catch (const std::exception& error) {
            logWarning("sync.uploads", QStringLiteral("sent upload not saved: %1").arg(QString::fromUtf8(error.what())));
        }
        if (!alive)
            co_return UploadResult::synced;
        co_await dropRow(id);
        if (!alive)
            co_return UploadResult::synced;
        if (sameAccount(generation)) {
            analytics.mediaUploadFinished(id, std::nullopt, fileType, roomId, true);
            analytics.mediaUploadDrained(size, fileType, (Clock::instance().monotonicMicros() - startedMicros) / 1000);
        }
        co_return UploadResult::synced;
    }

    switch (offlineUploadClassify(failure)) {
    case UploadFailure::withheld: {
        const bool withheldQueued = co_await queues.isUploadQueued(id);
        if (!alive)
            co_return UploadResult::skipped;
        if (withheldQueued)
            _skipped.insert(id);
        else
            co_await dropRow(id);
        co_return UploadResult::skipped;
    }
    case UploadFailure::signedOut:
        _blockedOnSignIn = true;
        co_return UploadResult::networkError;
    case UploadFailure::transient:
        if (sameAccount(generation))
            analytics.mediaUploadFinished(id, QStringLiteral("network"), fileType, roomId, false);
        co_return UploadResult::networkError;
    case UploadFailure::permanent:
        break;
    }
    logWarning("sync.uploads", QStringLiteral("upload %1 failed: %2").arg(id, exceptionText(failure)));
    if (sameAccount(generation))
        analytics.mediaUploadFinished(id, QStringLiteral("permanent"), fileType, roomId, false);
    co_await queues.markUploadFailed(id);
    co_return UploadResult::failed;
}

} // namespace tolvik
