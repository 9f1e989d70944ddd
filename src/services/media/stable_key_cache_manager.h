#pragma once

#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HttpTransport;
struct HttpResponse;

// One cached file as the index knows it.
struct CachedMediaFile
{
    QString key;
    QString path; // absolute
    Instant validTill;
};

// An on-disk cache of network files. Files are filed under the stable media
// key of their address (StableMediaCacheKey), so the public and every signed
// address of one stored object share one file. One folder per cache holds the
// files (named by a hash of the key) and "index.json" (key, file, valid
// until, last use). Files untouched for longer than the stale period go, and
// beyond the object limit the least recently used ones go.
class StableKeyCacheManager
{
public:
    static constexpr qint64 kPutMaxAgeSeconds = 2'592'000; // 30 days
    // Without caching headers a download stays valid this long.
    static constexpr qint64 kDefaultValiditySeconds = 604'800; // 7 days

    // Decides whether an answer may be stored (the profile cache stores images only).
    using Acceptor = std::function<bool(const HttpResponse&)>;

    // `transport` null: HttpTransport::instance() at the time of each download.
    StableKeyCacheManager(QString folder, qint64 stalePeriodSeconds, int maxObjects, HttpTransport* transport = nullptr);
    ~StableKeyCacheManager();
    StableKeyCacheManager(const StableKeyCacheManager&) = delete;
    StableKeyCacheManager& operator=(const StableKeyCacheManager&) = delete;

    static QString keyFor(const QString& url);

    QString folder() const { return _folder; }
    qint64 stalePeriodSeconds() const { return _stalePeriodSeconds; }
    int maxObjects() const { return _maxObjects; }
    void setAcceptor(Acceptor acceptor) { _acceptor = std::move(acceptor); }

    // The entry of the text's stable key whose file is on disk, valid or not.
    std::optional<CachedMediaFile> getFileFromCache(const QString& url);
    // The cached file of the address, downloaded when missing or no longer
    // valid. Throws when the download fails.
    [[nodiscard]] QCoro::Task<CachedMediaFile> getSingleFile(QString url);
    // Downloads the address and files it under `key`, else under its stable
    // key. One download per key at a time. Throws on failure (a transport
    // error, a status other than 2xx, an answer the acceptor refuses).
    [[nodiscard]] QCoro::Task<CachedMediaFile> downloadFile(QString url, std::optional<QString> key = std::nullopt);
    // Stores the bytes under the address's stable key, valid for `maxAgeSeconds`.
    // Throws when the file cannot be written.
    CachedMediaFile putFile(const QString& url, const QByteArray& bytes, const QString& fileExtension,
                            qint64 maxAgeSeconds = kPutMaxAgeSeconds);
    // Takes a key as it is (callers pass keyFor of an address).
    void removeFile(const QString& key);
    void emptyCache();
    int fileCount();

private:
    struct State;
    [[nodiscard]] QCoro::Task<CachedMediaFile> fetch(QString url, QString key);
    CachedMediaFile store(const QString& key, const QByteArray& bytes, const QString& extension, Instant validTill);
    void loadIndex();
    void saveIndex();
    void trim();

    QString _folder;
    qint64 _stalePeriodSeconds;
    int _maxObjects;
    HttpTransport* _transport;
    Acceptor _acceptor;
    std::shared_ptr<State> _state;
};

// The four chat and profile media caches. `make` builds one in its folder under a media root (an
// account session's, by default MediaCacheCleaner::defaultRootFolder(), in the folders the cleaner
// sweeps).
struct ChatImageCacheManager
{
    // "chatImageCache", 30 days, 500 files
    static std::unique_ptr<StableKeyCacheManager> make(const QString& root, HttpTransport* transport);
};
struct ChatAudioCacheManager
{
    // "chatAudioCache", 30 days, 200 files
    static std::unique_ptr<StableKeyCacheManager> make(const QString& root, HttpTransport* transport);
};
struct ChatFileCacheManager
{
    // "chatFileCache", 30 days, 100 files
    static std::unique_ptr<StableKeyCacheManager> make(const QString& root, HttpTransport* transport);
};
struct ProfileImageCacheManager
{
    // "profileImageCache", 7 days, 300 files
    static std::unique_ptr<StableKeyCacheManager> make(const QString& root, HttpTransport* transport);
};

// One account's chat media caches: pictures, voice and other files.
struct ChatMediaFiles
{
    StableKeyCacheManager& images;
    StableKeyCacheManager& audio;
    StableKeyCacheManager& files;

    // "image/..." to images, "audio/..." to audio, anything else to files.
    StableKeyCacheManager& forMime(const QString& mimeType) const;
};

// Seeds the cache that fits a MIME type with a file just uploaded, so the
// sender's own message shows from disk. Never throws.
class MediaCachePopulator
{
public:
    MediaCachePopulator() = delete;
    static void putForMime(const ChatMediaFiles& caches, const QString& filePath, const QString& mimeType,
                           const QString& url);
};

} // namespace tolvik
