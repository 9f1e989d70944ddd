#include "services/chat/share/share_processor.h"

#include "core/chat/mention_tokens.h"
#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_media_send.h"
#include "services/chat/chat_service.h"
#include "services/media/image_compressor.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <filesystem>
#include <stdexcept>

namespace tolvik {

namespace share_processor_detail {

// One wait for a batch to settle: the first of a settling publication and the time-out wins.
struct BatchWait : QObject
{
    Completer<std::optional<QStringList>> done;
    TimerHandle timeout;
    QString batchId;

    void judge(const QList<ShareQueueItem>& items)
    {
        QStringList sent;
        bool any = false;
        for (const ShareQueueItem& item : items) {
            if (item.batchId != batchId)
                continue;
            any = true;
            if (item.status == ShareItemStatus::queued || item.status == ShareItemStatus::uploading)
                return;
            if (item.status == ShareItemStatus::sent && item.messageId)
                sent.append(*item.messageId);
        }
        if (any)
            done.complete(sent);
    }
};

QCoro::Task<std::optional<QStringList>> awaitBatch(std::shared_ptr<BatchWait> wait)
{
    auto answer = wait->done.task();
    std::optional<QStringList> ids = co_await std::move(answer);
    wait->timeout.cancel();
    co_return ids;
}

QCoro::Task<void> judgeSnapshot(std::shared_ptr<BatchWait> wait, SharedMediaQueue* queue)
{
    auto reading = queue->snapshot();
    const QList<ShareQueueItem> items = co_await std::move(reading);
    wait->judge(items);
}

} // namespace share_processor_detail

namespace {

QString shareProcessorUploadKey(const QString& filePath, const QString& roomId)
{
    return filePath + QChar(0) + roomId;
}

std::optional<QString> shareProcessorText(const Json& entry, const char* key)
{
    return JsonRead::text(entry, key);
}

ShareQueueItem shareProcessorItem(const Json& entry, const QString& batchId, const QString& roomId, qint64 now,
                                  const std::optional<QString>& caption, const QList<MessageMention>& mentions)
{
    ShareQueueItem item;
    item.batchId = batchId;
    item.chatId = roomId;
    item.type = shareProcessorText(entry, "type").value_or(QString());
    item.content = shareProcessorText(entry, "content");
    item.filePath = shareProcessorText(entry, "filePath");
    item.mimeType = shareProcessorText(entry, "mimeType");
    if (const auto size = entry.find("fileSize"); size != entry.end() && size->is_number_integer())
        item.fileSize = size->get<qint64>();
    item.caption = caption;
    item.captionMentions = mentions;
    item.createdAtMs = now;
    item.updatedAtMs = now;
    item.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return item;
}

QList<Json> shareProcessorExpand(const Json& payload)
{
    QList<Json> entries;
    if (!payload.is_object())
        return entries;
    const QString type = shareProcessorText(payload, "type").value_or(QString());
    if (type == QLatin1String("multiple")) {
        const auto items = payload.find("items");
        if (items == payload.end() || !items->is_array())
            return entries;
        for (const Json& member : *items) {
            if (member.is_object() && shareProcessorText(member, "type") != QStringLiteral("error"))
                entries.append(member);
        }
    } else if (!type.isEmpty() && type != QLatin1String("error")) {
        entries.append(payload);
    }
    return entries;
}

QString shareProcessorSenderName(const AuthUser& user)
{
    for (const char* key : {"display_name", "name"}) {
        if (const auto name = JsonRead::text(user.userMetadata, key); name && !name->isEmpty())
            return *name;
    }
    if (user.email && !user.email->isEmpty())
        return *user.email;
    return QStringLiteral("Unknown");
}

} // namespace

ShareProcessor::ShareProcessor(ShareProcessorOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options))
{
    if (!_options.chat || !_options.queue)
        throw std::invalid_argument("a share processor needs the chat service and the share queue");
    // No user given is nobody: a share is never sent as whoever the process shows signed in.
    if (!_options.sessionUser)
        _options.sessionUser = []() -> std::optional<AuthUser> { return std::nullopt; };
}

SharedMediaQueue& ShareProcessor::queue() const
{
    return *_options.queue;
}

ChatService& ShareProcessor::chat() const
{
    return *_options.chat;
}

QCoro::Task<void> ShareProcessor::attachToQueue()
{
    return queue().init([this](ShareQueueItem item) { return sendOne(std::move(item)); }, std::nullopt);
}

QCoro::Task<void> ShareProcessor::adoptUserForQueue(QString userId)
{
    return queue().adoptUser(std::move(userId));
}

QCoro::Task<void> ShareProcessor::reopenQueueForUser(QString userId)
{
    return queue().reopenForUser(std::move(userId));
}

QCoro::Task<void> ShareProcessor::detachQueue()
{
    return queue().detach();
}

QCoro::Task<QString> ShareProcessor::enqueueShare(std::optional<QString> caption, QList<MessageMention> captionMentions,
                                                  QStringList roomIds, Json payload)
{
    const QString batchId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 now = Clock::instance().now().millis();
    const QList<Json> entries = shareProcessorExpand(payload);
    if (entries.isEmpty() || roomIds.isEmpty())
        co_return batchId;
    QList<ShareQueueItem> items;
    for (const QString& roomId : roomIds) {
        for (const Json& entry : entries)
            items.append(shareProcessorItem(entry, batchId, roomId, now, caption, captionMentions));
    }
    auto enqueue = queue().enqueueBatch(std::move(items));
    co_await std::move(enqueue);
    co_return batchId;
}

QCoro::Task<std::optional<QStringList>> ShareProcessor::sentMessageIds(QString batchId, qint64 waitMs)
{
    auto wait = std::make_shared<share_processor_detail::BatchWait>();
    wait->batchId = batchId;
    SharedMediaQueue* source = &queue();
    source->watch(wait.get(), [raw = wait.get()](const QList<ShareQueueItem>& items) { raw->judge(items); });
    wait->timeout = Scheduler::instance().singleShot(waitMs, [weak = std::weak_ptr(wait)] {
        if (const auto alive = weak.lock())
            alive->done.complete(std::nullopt);
    });
    spawn(share_processor_detail::judgeSnapshot(wait, source), "share batch snapshot");
    return share_processor_detail::awaitBatch(std::move(wait));
}

QString ShareProcessor::messageTextFor(const ShareQueueItem& item)
{
    const QString caption = item.caption.value_or(QString());
    if (item.type == QLatin1String("text") || item.type == QLatin1String("url")) {
        const QString content = item.content.value_or(QString());
        if (caption.isEmpty())
            return content;
        return content.isEmpty() ? caption : content + QStringLiteral("\n\n") + caption;
    }
    if (!caption.isEmpty())
        return caption;
    const QString name = item.content && !item.content->isEmpty()
                             ? *item.content
                             : QFileInfo(item.filePath.value_or(QString())).fileName();
    if (item.type == QLatin1String("audio"))
        return QStringLiteral("Shared audio: ") + name;
    if (item.type == QLatin1String("file"))
        return QStringLiteral("Shared file: ") + name;
    return QString();
}

QList<MessageMention> ShareProcessor::mentionsForShareItem(const ShareQueueItem& item)
{
    const QString caption = item.caption.value_or(QString());
    qint64 offset = 0;
    if (item.type == QLatin1String("text") || item.type == QLatin1String("url")) {
        const QString content = item.content.value_or(QString());
        offset = content.size();
        if (!content.isEmpty() && !caption.isEmpty())
            offset += 2;
    }
    QList<MessageMention> kept;
    for (const MessageMention& mention : item.captionMentions) {
        if (mention.start() < 0 || mention.end() > caption.size() || mention.start() >= mention.end())
            continue;
        const QString span = caption.mid(mention.start(), mention.end() - mention.start());
        if (span != buildMentionToken(QStringLiteral("user"), mention.userId(), mention.username()))
            continue;
        kept.append(MessageMention(mention.userId(), mention.username(), mention.start() + offset, mention.end() + offset));
    }
    return kept;
}

QCoro::Task<ShareSendResult> ShareProcessor::sendOne(ShareQueueItem item)
{
    const std::optional<AuthUser> user = _options.sessionUser();
    if (!user)
        throw std::runtime_error("Not authenticated — cannot send shared content");
    // Another account's share is neither sent nor dropped: it waits for its owner.
    if (item.ownerUserId && *item.ownerUserId != user->id)
        co_return ShareSendResult::otherOwner;
    const QString senderName = shareProcessorSenderName(*user);
    const QList<MessageMention> mentions = mentionsForShareItem(item);

    MessageType messageType = MessageType::text;
    std::optional<QString> contentType;
    bool isImage = false;
    if (item.type == QLatin1String("image")) {
        messageType = MessageType::image;
        isImage = true;
        contentType = item.mimeType.value_or(QString());
    } else if (item.type == QLatin1String("video")) {
        messageType = MessageType::video;
        contentType = item.mimeType.value_or(QStringLiteral("video/mp4"));
    } else if (item.type == QLatin1String("audio") || item.type == QLatin1String("file")) {
        messageType = MessageType::file;
        contentType = item.mimeType.value_or(QStringLiteral("application/octet-stream"));
    } else if (item.type != QLatin1String("text") && item.type != QLatin1String("url")) {
        throw std::runtime_error(QString(QStringLiteral("Unknown share item type: ") + item.type).toStdString());
    }

    // The account can sign out while the file goes up, taking this processor and its chat with it.
    const QPointer<ShareProcessor> self(this);
    try {
        ChatSendMessageOptions options;
        options.withId = item.messageId;
        options.mentions = mentions;
        if (contentType) {
            auto uploading = uploadIfNeeded(item, *contentType, isImage);
            const ShareUploadResult upload = co_await std::move(uploading);
            // Worth another try: the item stays queued for its account.
            if (!self)
                throw BackendApiException::notAuthenticated();
            options.fileUrl = upload.url;
            options.fileName = upload.fileName;
        }
        auto sending = chat().sendMessage(messageTextFor(item), messageType, item.chatId, user->id, senderName, options);
        co_await std::move(sending);
    } catch (...) {
        if (isTransientUploadError(std::current_exception()))
            co_return ShareSendResult::transientFailure;
        throw;
    }
    co_return ShareSendResult::sent;
}

QCoro::Task<ShareUploadResult> ShareProcessor::uploadIfNeeded(const ShareQueueItem& item, QString contentType,
                                                              bool isImage)
{
    if (!item.filePath || item.filePath->isEmpty())
        throw std::runtime_error(
            QStringLiteral("Item %1 has no filePath").arg(item.id.value_or(0)).toStdString());
    return uploadFileForShare(isImage, std::move(contentType), item.content, *item.filePath, item.chatId);
}

QCoro::Task<ShareUploadResult> ShareProcessor::uploadFileForShare(bool isImage, QString contentType,
                                                                  std::optional<QString> fileName, QString filePath,
                                                                  QString roomId)
{
    const QString key = shareProcessorUploadKey(filePath, roomId);
    if (const auto cached = _uploads.constFind(key); cached != _uploads.constEnd())
        co_return *cached;
    if (!QFileInfo::exists(filePath))
        throw std::filesystem::filesystem_error("Shared file vanished", std::filesystem::path(filePath.toStdString()),
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    const QPointer<ShareProcessor> self(this);
    QString uploadPath = filePath;
    if (isImage) {
        auto shrinking = ImageCompressor::compressForShare(filePath);
        uploadPath = co_await std::move(shrinking);
    }
    const bool reencoded = uploadPath != filePath;
    // Signed out while the picture shrank: nothing goes up for the ended account.
    if (!self) {
        if (reencoded)
            deleteTemporaryFile(uploadPath);
        throw BackendApiException::notAuthenticated();
    }
    // Only a re-encoded file is known to be JPEG; anything else keeps its own type.
    if (reencoded)
        contentType = QStringLiteral("image/jpeg");
    else if (contentType.isEmpty())
        contentType = chatUploadContentType(QFileInfo(filePath).fileName());
    const QString name = fileName && !fileName->isEmpty() ? *fileName : QFileInfo(filePath).fileName();
    QString url;
    try {
        auto uploading = chat().uploadChatFile(roomId, uploadPath, name, contentType);
        url = co_await std::move(uploading);
        if (self && self->_options.keepUploaded)
            self->_options.keepUploaded(uploadPath, contentType, url);
    } catch (...) {
        if (reencoded)
            deleteTemporaryFile(uploadPath);
        throw;
    }
    if (reencoded)
        deleteTemporaryFile(uploadPath);
    const ShareUploadResult result{url, name};
    if (self)
        self->_uploads.insert(key, result);
    co_return result;
}

} // namespace tolvik
