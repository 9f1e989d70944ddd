#include "services/media/profile_image_cache.h"

#include "services/http/http_response.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/files/atomic_file.h"
#include "utils/time/clock.h"

#include <QImage>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace profile_image_cache_log {
Q_LOGGING_CATEGORY(lcProfileImageCache, "tolvik.media.profile_images")
// Not written inline in the coroutines: the macro's holder has internal linkage.
void noteProfileImageFailure(const QString& what)
{
    qCDebug(lcProfileImageCache) << what;
}
} // namespace profile_image_cache_log

namespace {
void acceptOnlyProfileImages(StableKeyCacheManager& files)
{
    files.setAcceptor([](const HttpResponse& response) {
        if (response.body.size() > ProfileImageCache::kMaxImageBytes)
            return false;
        if (!response.url.isEmpty() && !ProfileImageCache::isLoadableUrl(response.url.toString()))
            return false;
        return !QImage::fromData(response.body).isNull();
    });
}
} // namespace

ProfileImageCache::ProfileImageCache(QString folder, HttpTransport* transport, int maxFiles, qint64 staleAfterMs)
    : _owned(std::make_unique<StableKeyCacheManager>(std::move(folder), std::max<qint64>(1, staleAfterMs / 1000),
                                                     maxFiles, transport))
    , _files(_owned.get())
{
    acceptOnlyProfileImages(*_files);
}

ProfileImageCache::ProfileImageCache(StableKeyCacheManager& files)
    : _files(&files)
{
    acceptOnlyProfileImages(*_files);
}

ProfileImageCache::~ProfileImageCache() = default;

bool ProfileImageCache::isLoadableUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString ProfileImageCache::folder() const
{
    return _files->folder();
}

QString ProfileImageCache::pathFor(const QString& url) const
{
    const std::optional<CachedMediaFile> cached = _files->getFileFromCache(url.trimmed());
    return cached ? cached->path : QString();
}

std::optional<QByteArray> ProfileImageCache::cachedFresh(const QString& url) const
{
    if (!isLoadableUrl(url))
        return std::nullopt;
    const std::optional<CachedMediaFile> cached = _files->getFileFromCache(url.trimmed());
    if (!cached || !(Clock::instance().now() < cached->validTill))
        return std::nullopt;
    return AtomicFile::read(cached->path);
}

QCoro::Task<std::optional<QByteArray>> ProfileImageCache::load(QString url)
{
    if (!isLoadableUrl(url))
        co_return std::nullopt;
    if (auto fresh = cachedFresh(url))
        co_return fresh;
    const AliveGuard alive = _alive.guard();
    StableKeyCacheManager* files = _files;
    const QString address = url.trimmed();
    try {
        const CachedMediaFile file = co_await files->downloadFile(address);
        co_return AtomicFile::read(file.path);
    } catch (const std::exception& error) {
        profile_image_cache_log::noteProfileImageFailure(QStringLiteral("download failed: ") + QString::fromUtf8(error.what()));
    }
    if (!alive.isAlive())
        co_return std::nullopt;
    // A stale copy is better than no face at all.
    const std::optional<CachedMediaFile> stale = files->getFileFromCache(address);
    co_return stale ? AtomicFile::read(stale->path) : std::nullopt;
}

int ProfileImageCache::fileCount() const
{
    return _files->fileCount();
}

void ProfileImageCache::clear()
{
    _files->emptyCache();
}

} // namespace tolvik
