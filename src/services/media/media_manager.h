#pragma once

#include "database/chat/media_record.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/media/media_gallery_kind.h"
#include "services/media/download_save_service.h"
#include "services/media/media_cache_index.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class SavedMediaTracker;
class StableKeyCacheManager;
struct ChatMessage;
template<typename T>
class SharedResult;

// How a message's media address becomes one that may be fetched (its signed
// address); none when the media cannot be had.
using MediaAddressSigner = std::function<QCoro::Task<std::optional<QString>>(QString messageId, QString address)>;

struct MediaManagerOptions
{
    // The account's database and chat media caches: required.
    ChatDatabaseHelper* database = nullptr;
    StableKeyCacheManager* images = nullptr;
    StableKeyCacheManager* audio = nullptr;
    StableKeyCacheManager* files = nullptr;
    const DownloadSaveService* saver = nullptr;   // none: DownloadSaveService::instance()
    SavedMediaTracker* tracker = nullptr;         // none: one over the device preferences
    MediaAddressSigner signer;                    // none: the address itself
};

// Keeps the chat cache's media records in step with the files on disk:
// downloads a message's media into its chat media cache and records where it
// lies, answers from memory whether a local copy of an address is known,
// checks recorded copies when a room opens, removes media with their message
// and saves media to the user's folders. It is the media cleaner's index.
// Nothing here throws toward its caller.
class MediaManager final : public MediaCacheIndex
{
public:
    using Options = MediaManagerOptions;

    // Throws std::invalid_argument without the database or one of the caches.
    explicit MediaManager(Options options);
    ~MediaManager() override;
    MediaManager(const MediaManager&) = delete;
    MediaManager& operator=(const MediaManager&) = delete;

    // The stable media key of an address.
    static QString keyFor(const QString& url);

    // The local file of the media; none when caching failed. One ensure per
    // key at a time: a second caller (another address of the same object
    // included) shares the first.
    [[nodiscard]] QCoro::Task<std::optional<QString>> ensureCached(QString url, QString messageId,
                                                                   std::optional<MessageType> messageType = std::nullopt);
    // The record by address, else by message id; made when neither exists.
    [[nodiscard]] QCoro::Task<std::optional<MediaRecord>> resolveRecord(QString url, QString messageId);
    // None until the index was warmed or something was remembered.
    std::optional<QString> localPathFor(const QString& url) const;
    // An empty path forgets the key.
    void rememberLocalPath(const QString& key, const QString& path);
    [[nodiscard]] QCoro::Task<void> warmLocalPathIndex();
    // Recorded copies of the messages' media become cached or missingLocal.
    [[nodiscard]] QCoro::Task<void> validateOnOpen(QList<ChatMessage> messages);
    // Writes the bytes (Downloads), records the save; none when nothing was written.
    [[nodiscard]] QCoro::Task<std::optional<SavedFile>> saveToGallery(QString url, QByteArray bytes, QString fileName,
                                                                      std::optional<MediaGalleryKind> gallery);
    [[nodiscard]] QCoro::Task<void> evictForUrl(QString url);
    // Every record of the message, and its cached MP3 rendition.
    [[nodiscard]] QCoro::Task<void> evictForMessage(QString messageId);

    // The cleaner's view.
    [[nodiscard]] QCoro::Task<MediaPrioritySnapshot> loadSnapshot() override;
    [[nodiscard]] QCoro::Task<void> forgetUrl(QString remoteUrl) override;

    // Sign-out and account switch: the path index and the ensures in the air are the old account's.
    void resetForSignOut();

    // The folders files may be deleted from: the three chat media caches.
    QStringList cacheFolders() const;

private:
    struct Upsert
    {
        QString id;
        std::optional<QString> messageId;
        QString remoteUrl;
        std::optional<MediaDownloadStatus> status;
        std::optional<MediaGalleryState> galleryState;
    };
    [[nodiscard]] QCoro::Task<MediaRecord> upsert(Upsert change);
    // By address, else by message id.
    [[nodiscard]] QCoro::Task<std::optional<MediaRecord>> lookUp(QString url, QString messageId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> runEnsure(QString url, QString messageId,
                                                                std::optional<MessageType> messageType);
    [[nodiscard]] QCoro::Task<void> evictRecord(MediaRecord record);
    void removeKeyFromCaches(const QString& key);
    StableKeyCacheManager& cacheFor(std::optional<MessageType> messageType) const;
    ChatDatabaseHelper& database() const;

    Options _options;
    std::map<QString, std::unique_ptr<SharedResult<std::optional<QString>>>> _ensures;
    QHash<QString, QString> _localPaths;
    AliveToken _alive;
};

} // namespace tolvik
