#include "services/media/media_manager.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_media_store.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/messages/chat_message.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/search/saved_media_tracker.h"
#include "utils/async/shared_result.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"
#include "utils/time/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>
#include <stdexcept>

namespace tolvik {

namespace media_manager_log {
Q_LOGGING_CATEGORY(lcMediaManager, "tolvik.media.manager")
void noteMediaManagerFailure(const char* what)
{
    logCaughtFailure(lcMediaManager(), what, QtDebugMsg);
}
} // namespace media_manager_log

MediaManager::MediaManager(Options options)
    : _options(options)
{
    if (!_options.database || !_options.images || !_options.audio || !_options.files)
        throw std::invalid_argument("MediaManager needs a chat database and the three chat media caches");
}

MediaManager::~MediaManager() = default;

QString MediaManager::keyFor(const QString& url)
{
    return StableMediaCacheKey::stableKey(url);
}

ChatDatabaseHelper& MediaManager::database() const
{
    return *_options.database;
}

StableKeyCacheManager& MediaManager::cacheFor(std::optional<MessageType> messageType) const
{
    StableKeyCacheManager& images = *_options.images;
    if (!messageType)
        return images;
    switch (*messageType) {
    case MessageType::audio:
        return *_options.audio;
    case MessageType::video:
    case MessageType::file:
        return *_options.files;
    default:
        return images;
    }
}

QStringList MediaManager::cacheFolders() const
{
    return {cacheFor(MessageType::image).folder(), cacheFor(MessageType::audio).folder(),
            cacheFor(MessageType::file).folder()};
}

void MediaManager::removeKeyFromCaches(const QString& key)
{
    for (const MessageType type : {MessageType::image, MessageType::audio, MessageType::file}) {
        try {
            cacheFor(type).removeFile(key);
        } catch (...) {
            media_manager_log::noteMediaManagerFailure("removing a cached file");
        }
    }
}

QCoro::Task<MediaRecord> MediaManager::upsert(Upsert change)
{
    ChatMediaStore& store = database().media();
    std::optional<MediaRecord> found = co_await store.getMediaByUrl(change.remoteUrl);
    if (!found && change.messageId && !change.messageId->isEmpty())
        found = co_await store.getMediaByMessageId(*change.messageId);
    MediaRecord record;
    if (found) {
        record = *found;
    } else {
        record.id = change.id;
        record.messageId = change.messageId;
        record.remoteUrl = change.remoteUrl;
    }
    if (change.status)
        record.downloadStatus = *change.status;
    if (change.galleryState)
        record.galleryState = *change.galleryState;
    if (change.messageId && !change.messageId->isEmpty())
        record.messageId = change.messageId;
    record.lastAccessed = Clock::instance().now();
    co_await store.upsertMedia(record);
    co_return record;
}

QCoro::Task<std::optional<QString>> MediaManager::ensureCached(QString url, QString messageId,
                                                               std::optional<MessageType> messageType)
{
    const QString key = keyFor(url);
    auto& flight = _ensures[key];
    if (!flight)
        flight = std::make_unique<SharedResult<std::optional<QString>>>();
    return flight->run([this, url, messageId, messageType] { return runEnsure(url, messageId, messageType); });
}

QCoro::Task<std::optional<QString>> MediaManager::runEnsure(QString url, QString messageId,
                                                            std::optional<MessageType> messageType)
{
    const AliveGuard alive = _alive.guard();
    const QString key = keyFor(url);
    ChatMediaStore& store = database().media();
    QString recordId = key;
    std::optional<QString> result;
    bool failed = false;
    try {
        // Named, not a temporary inside co_await: GCC 12 may destroy such a temporary twice.
        Upsert change{key, std::nullopt, url, MediaDownloadStatus::downloading, std::nullopt};
        if (!messageId.isEmpty())
            change.messageId = messageId;
        const MediaRecord record = co_await upsert(std::move(change));
        recordId = record.id;
        if (!alive.isAlive())
            co_return std::nullopt;
        StableKeyCacheManager& cache = cacheFor(messageType);
        QString path;
        if (const std::optional<CachedMediaFile> cached = cache.getFileFromCache(url)) {
            path = cached->path;
        } else if (const MediaAddressSigner& signer = _options.signer; signer && !messageId.isEmpty()) {
            // Chat media sit in a private bucket: their public address is refused,
            // so the message's signed one is fetched, filed under the address's key.
            const std::optional<QString> address = co_await signer(messageId, url);
            if (!alive.isAlive())
                co_return std::nullopt;
            if (!address)
                throw std::runtime_error("no address to fetch the media from");
            path = (co_await cache.downloadFile(*address, StableKeyCacheManager::keyFor(url))).path;
        } else {
            path = (co_await cache.getSingleFile(url)).path;
        }
        if (!alive.isAlive())
            co_return std::nullopt;
        if (QFileInfo(path).isFile()) {
            const std::optional<QString> localPath = path;
            const std::optional<Instant> downloadedAt = Clock::instance().now();
            co_await store.updateMediaStatus(recordId, MediaDownloadStatus::cached, localPath, downloadedAt);
            if (alive.isAlive())
                _localPaths.insert(key, path);
            result = path;
        } else {
            failed = true;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed && alive.isAlive())
        co_await store.updateMediaStatus(recordId, MediaDownloadStatus::failed);
    co_return result;
}

QCoro::Task<std::optional<MediaRecord>> MediaManager::lookUp(QString url, QString messageId)
{
    ChatMediaStore& store = database().media();
    std::optional<MediaRecord> found = co_await store.getMediaByUrl(url);
    if (!found && !messageId.isEmpty())
        found = co_await store.getMediaByMessageId(messageId);
    co_return found;
}

QCoro::Task<std::optional<MediaRecord>> MediaManager::resolveRecord(QString url, QString messageId)
{
    if (std::optional<MediaRecord> found = co_await lookUp(url, messageId))
        co_return found;
    try {
        Upsert change{keyFor(url), std::nullopt, url, MediaDownloadStatus::notCached, std::nullopt};
        if (!messageId.isEmpty())
            change.messageId = messageId;
        co_await upsert(std::move(change));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return co_await lookUp(url, messageId);
}

std::optional<QString> MediaManager::localPathFor(const QString& url) const
{
    if (_localPaths.isEmpty())
        return std::nullopt;
    const auto found = _localPaths.constFind(keyFor(url));
    if (found == _localPaths.constEnd())
        return std::nullopt;
    return *found;
}

void MediaManager::resetForSignOut()
{
    _localPaths.clear();
    for (auto& [key, flight] : _ensures)
        flight->reset();
    // Ensures still in the air land in a table nobody reads any more.
    _alive.renew();
}

void MediaManager::rememberLocalPath(const QString& key, const QString& path)
{
    if (path.isEmpty())
        _localPaths.remove(key);
    else
        _localPaths.insert(key, path);
}

QCoro::Task<void> MediaManager::warmLocalPathIndex()
{
    const AliveGuard alive = _alive.guard();
    const QList<MediaRecord> records = co_await database().media().getCachedMediaRecords();
    if (!alive.isAlive())
        co_return;
    for (const MediaRecord& record : records) {
        if (record.localPath && !record.localPath->isEmpty())
            _localPaths.insert(keyFor(record.remoteUrl), *record.localPath);
    }
}

QCoro::Task<void> MediaManager::validateOnOpen(QList<ChatMessage> messages)
{
    ChatMediaStore& store = database().media();
    for (const ChatMessage& message : messages) {
        const MessageType type = message.messageType;
        if (type != MessageType::image && type != MessageType::video && type != MessageType::audio
            && type != MessageType::file)
            continue;
        if (!message.fileUrl || message.fileUrl->isEmpty())
            continue;
        std::optional<MediaRecord> record;
        if (!message.id.isEmpty())
            record = co_await store.getMediaByMessageId(message.id);
        if (!record)
            record = co_await store.getMediaByUrl(*message.fileUrl);
        if (!record || !record->localPath || record->localPath->isEmpty())
            continue;
        const bool present = QFileInfo(*record->localPath).isFile();
        co_await store.updateMediaStatus(record->id, present ? MediaDownloadStatus::cached : MediaDownloadStatus::missingLocal);
    }
}

QCoro::Task<std::optional<SavedFile>> MediaManager::saveToGallery(QString url, QByteArray bytes, QString fileName,
                                                                  std::optional<MediaGalleryKind> gallery)
{
    const AliveGuard alive = _alive.guard();
    ChatMediaStore& store = database().media();
    QString recordId = keyFor(url);
    std::optional<SavedFile> result;
    try {
        Upsert change{recordId, std::nullopt, url, std::nullopt, MediaGalleryState::saving};
        const MediaRecord record = co_await upsert(std::move(change));
        recordId = record.id;
        if (!alive.isAlive())
            co_return std::nullopt;
        const DownloadSaveService& saver = _options.saver ? *_options.saver : DownloadSaveService::instance();
        const SavedFile saved = gallery ? saver.saveToGallery(bytes, fileName, *gallery == MediaGalleryKind::video)
                                        : saver.saveBytes(bytes, fileName);
        if (saved.path) {
            SavedMediaTracker own;
            SavedMediaTracker& tracker = _options.tracker ? *_options.tracker : own;
            tracker.markSaved(url, gallery);
            result = saved;
        }
    } catch (const std::exception&) {
        media_manager_log::noteMediaManagerFailure("saving media");
        result.reset();
    }
    if (!alive.isAlive())
        co_return result;
    co_await store.updateGalleryState(recordId, result ? MediaGalleryState::saved : MediaGalleryState::failed);
    co_return result;
}

QCoro::Task<void> MediaManager::evictRecord(MediaRecord record)
{
    removeKeyFromCaches(keyFor(record.remoteUrl));
    // Only files inside the chat media caches are ours: a record that names a
    // saved copy in Downloads, or anything else, only loses its record.
    if (record.localPath && !record.localPath->isEmpty() && QFileInfo::exists(*record.localPath))
        removeInside(*record.localPath, cacheFolders());
    co_await database().media().deleteMedia(record.id);
}

QCoro::Task<void> MediaManager::evictForUrl(QString url)
{
    if (url.isEmpty())
        co_return;
    const std::optional<MediaRecord> record = co_await database().media().getMediaByUrl(url);
    if (!record) {
        removeKeyFromCaches(keyFor(url));
        co_return;
    }
    co_await evictRecord(*record);
}

QCoro::Task<void> MediaManager::evictForMessage(QString messageId)
{
    if (messageId.isEmpty())
        co_return;
    const QList<MediaRecord> records = co_await database().media().getAllMediaByMessageId(messageId);
    for (const MediaRecord& record : records)
        co_await evictRecord(record);
    try {
        removeKeyFromCaches(ChatAudioMp3Service::endpointUrl(messageId));
    } catch (const std::exception&) {
        // An id that cannot name a rendition has none cached.
    }
}

QCoro::Task<MediaPrioritySnapshot> MediaManager::loadSnapshot()
{
    MediaPrioritySnapshot snapshot;
    const QList<MediaRecord> records = co_await database().media().getCachedMediaRecords();
    for (const MediaRecord& record : records) {
        if (!record.localPath || record.localPath->isEmpty())
            continue;
        CachedMediaRecord entry;
        entry.messageId = record.messageId;
        entry.remoteUrl = record.remoteUrl;
        entry.localPath = *record.localPath;
        entry.size = record.size;
        entry.lastAccessed = record.lastAccessed;
        snapshot.mediaByPath[QFileInfo(*record.localPath).absoluteFilePath()] = entry;
    }
    snapshot.pinnedMessageIds = co_await database().messages().getPinnedMessageIds();
    co_return snapshot;
}

QCoro::Task<void> MediaManager::forgetUrl(QString remoteUrl)
{
    try {
        co_await evictForUrl(remoteUrl);
    } catch (const std::exception&) {
        media_manager_log::noteMediaManagerFailure("forgetting a cached address");
    }
}

} // namespace tolvik
