#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class HttpTransport;
class StableKeyCacheManager;

// Profile photos over the "profileImageCache" media cache (a
// StableKeyCacheManager: files keyed by the stable media key, so lists of many
// faces download each photo once). Copies are fetched again once their
// validity ends (seven days without caching headers); beyond 300 files the
// least recently used ones go. Only http and https addresses are ever loaded,
// only images are kept, and no credentials are sent with them.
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
    // Over a cache someone else owns (the process's media cache).
    explicit ProfileImageCache(StableKeyCacheManager& files);
    ~ProfileImageCache();
    ProfileImageCache(const ProfileImageCache&) = delete;
    ProfileImageCache& operator=(const ProfileImageCache&) = delete;

    // An absolute http or https address with a host.
    static bool isLoadableUrl(const QString& url);
    QString folder() const;
    // The cached file of the address, fresh or not; empty when none.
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
    std::unique_ptr<StableKeyCacheManager> _owned;
    StableKeyCacheManager* _files;
    AliveToken _alive;
};

} // namespace tolvik
