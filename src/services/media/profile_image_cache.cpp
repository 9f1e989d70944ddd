#include "services/media/profile_image_cache.h"

#include "services/http/http_transport.h"
#include "utils/async/shared_result.h"
#include "utils/files/atomic_file.h"
#include "utils/paths/file_guards.h"
#include "utils/time/clock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QStandardPaths>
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
ProfileImageCache* profileImageCacheOverride = nullptr;

qint64 profileImageNowMs()
{
    return Clock::instance().now().millis();
}

// Files are stamped with the clock's time when stored, so age follows Clock.
qint64 profileImageStoredAtMs(const QFileInfo& info)
{
    return info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}
} // namespace

struct ProfileImageCache::State
{
    std::map<QString, std::unique_ptr<SharedResult<std::optional<QByteArray>>>> flights;
};

ProfileImageCache::ProfileImageCache(QString folder, HttpTransport* transport, int maxFiles, qint64 staleAfterMs)
    : _folder(std::move(folder))
    , _transport(transport)
    , _maxFiles(std::max(1, maxFiles))
    , _staleAfterMs(staleAfterMs)
    , _state(std::make_shared<State>())
{
}

ProfileImageCache::~ProfileImageCache() = default;

ProfileImageCache& ProfileImageCache::instance()
{
    if (profileImageCacheOverride)
        return *profileImageCacheOverride;
    static ProfileImageCache cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                   + QStringLiteral("/profileImageCache"));
    return cache;
}

void ProfileImageCache::setInstanceForTesting(ProfileImageCache* cache)
{
    profileImageCacheOverride = cache;
}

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

QString ProfileImageCache::cacheKey(const QString& url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ProfileImageCache::pathFor(const QString& url) const
{
    return _folder + QLatin1Char('/') + cacheKey(url);
}

std::optional<QByteArray> ProfileImageCache::cachedFresh(const QString& url) const
{
    if (!isLoadableUrl(url))
        return std::nullopt;
    const QFileInfo info(pathFor(url));
    if (!info.isFile())
        return std::nullopt;
    const qint64 age = profileImageNowMs() - profileImageStoredAtMs(info);
    if (age > _staleAfterMs)
        return std::nullopt;
    return AtomicFile::read(info.filePath());
}

QCoro::Task<std::optional<QByteArray>> ProfileImageCache::load(QString url)
{
    if (!isLoadableUrl(url))
        co_return std::nullopt;
    if (auto fresh = cachedFresh(url))
        co_return fresh;
    co_return co_await joinDownload(url);
}

QCoro::Task<std::optional<QByteArray>> ProfileImageCache::joinDownload(const QString& url)
{
    auto& flight = _state->flights[cacheKey(url)];
    if (!flight)
        flight = std::make_unique<SharedResult<std::optional<QByteArray>>>();
    return flight->run([this, url] { return download(url); });
}

QCoro::Task<std::optional<QByteArray>> ProfileImageCache::download(QString url)
{
    const std::weak_ptr<State> alive = _state;
    HttpRequest request;
    request.url = QUrl(url.trimmed());
    // Photo hosts are not ours: never a token, never a redirect to another scheme.
    request.maxRedirects = 5;
    HttpTransport& transport = _transport ? *_transport : HttpTransport::instance();
    std::optional<QByteArray> fetched;
    try {
        const HttpResponse response = co_await transport.send(std::move(request));
        if (response.body.size() > kMaxImageBytes)
            profile_image_cache_log::noteProfileImageFailure(QStringLiteral("answer too large"));
        else if (response.isSuccess() && isLoadableUrl(response.url.isEmpty() ? url : response.url.toString())
            && !QImage::fromData(response.body).isNull())
            fetched = response.body;
        else
            profile_image_cache_log::noteProfileImageFailure(QStringLiteral("not an image, status %1").arg(response.status));
    } catch (const std::exception& error) {
        profile_image_cache_log::noteProfileImageFailure(QStringLiteral("download failed: ") + QString::fromUtf8(error.what()));
    }
    if (alive.expired())
        co_return fetched;
    if (fetched) {
        store(url, *fetched);
        co_return fetched;
    }
    // A stale copy is better than no face at all.
    co_return AtomicFile::read(pathFor(url));
}

void ProfileImageCache::store(const QString& url, const QByteArray& bytes)
{
    QDir().mkpath(_folder);
    const QString path = pathFor(url);
    if (!AtomicFile::write(path, bytes))
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(profileImageNowMs(), Qt::UTC),
                         QFileDevice::FileModificationTime);
    trim();
}

void ProfileImageCache::trim()
{
    QDir dir(_folder);
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    // Only our own entries count; temporary files of writes in flight are left alone.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QFileInfo& f) { return !isSafeFileName(f.fileName()) || f.fileName().size() != 64; }),
                files.end());
    if (files.size() <= _maxFiles)
        return;
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const qint64 ta = profileImageStoredAtMs(a);
        const qint64 tb = profileImageStoredAtMs(b);
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    const qsizetype excess = files.size() - _maxFiles;
    for (qsizetype i = 0; i < excess; ++i)
        removeInside(files[i].absoluteFilePath(), {_folder});
}

int ProfileImageCache::fileCount() const
{
    const QStringList names = QDir(_folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    return static_cast<int>(std::count_if(names.begin(), names.end(),
                                          [](const QString& n) { return n.size() == 64 && isSafeFileName(n); }));
}

void ProfileImageCache::clear()
{
    const QFileInfoList files = QDir(_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files)
        removeInside(f.absoluteFilePath(), {_folder});
}

} // namespace tolvik
