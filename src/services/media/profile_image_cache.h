#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class HttpTransport;

// The small on-disk cache of profile photos ("profileImageCache"). Each
// address is one file named by a hash of the address, so lists of many faces
// download each photo once. Entries older than seven days are fetched again;
// beyond 300 files the least recently stored ones go. Only http and https
// addresses are ever loaded, and no credentials are sent with them.
class ProfileImageCache
{
public:
    static constexpr int kDefaultMaxFiles = 300;
    static constexpr qint64 kDefaultStaleAfterMs = 7LL * 24 * 60 * 60 * 1000;
    // Larger answers are no profile photo; they are neither decoded nor stored.
    static constexpr qint64 kMaxImageBytes = 8LL * 1024 * 1024;

    // `transport` null: HttpTransport::instance() at the time of each download.
    explicit ProfileImageCache(QString folder, HttpTransport* transport = nullptr,
                               int maxFiles = kDefaultMaxFiles, qint64 staleAfterMs = kDefaultStaleAfterMs);
    ~ProfileImageCache();
    ProfileImageCache(const ProfileImageCache&) = delete;
    ProfileImageCache& operator=(const ProfileImageCache&) = delete;

    // The process cache in the user's cache folder, "profileImageCache".
    static ProfileImageCache& instance();
    // nullptr restores the process cache.
    static void setInstanceForTesting(ProfileImageCache* cache);

    // An absolute http or https address with a host.
    static bool isLoadableUrl(const QString& url);
    // The stable file name of an address (hex SHA-256 of its text).
    static QString cacheKey(const QString& url);

    QString folder() const { return _folder; }
    QString pathFor(const QString& url) const;

    // The image bytes of the address: from the cache while fresh, else
    // downloaded (a stale copy is still answered when the download fails).
    // Nothing for an address that is not loadable, a failed download or an
    // answer that is not an image. Concurrent loads of one address share one download.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> load(QString url);
    // The cached bytes when a fresh copy is on disk; never touches the network.
    std::optional<QByteArray> cachedFresh(const QString& url) const;

    int fileCount() const;
    void clear();

private:
    struct State;
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> joinDownload(const QString& url);
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> download(QString url);
    void store(const QString& url, const QByteArray& bytes);
    void trim();

    QString _folder;
    HttpTransport* _transport;
    int _maxFiles;
    qint64 _staleAfterMs;
    std::shared_ptr<State> _state;
};

} // namespace tolvik
