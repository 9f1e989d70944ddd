#include "services/media/stable_key_cache_manager.h"

#include "models/chat/media/chat_media_url.h"
#include "services/http/http_transport.h"
#include "services/media/media_cache_cleaner.h"
#include "utils/async/shared_result.h"
#include "utils/files/atomic_file.h"
#include "utils/files/private_folder.h"
#include "utils/json/json.h"
#include "utils/paths/file_guards.h"
#include "utils/time/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace tolvik {

namespace stable_key_cache_log {
Q_LOGGING_CATEGORY(lcStableKeyCache, "tolvik.media.cache")
void noteStableKeyCache(const QString& what)
{
    qCDebug(lcStableKeyCache) << what;
}
} // namespace stable_key_cache_log

namespace {

const QString stableKeyCacheIndexName = QStringLiteral("index.json");

bool stableKeyCacheSafeExtension(const QString& ext)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,10}")));
    return pattern.match(ext).hasMatch();
}

// The extension of the address's last path segment, else the answer type's subtype.
QString stableKeyCacheExtension(const QUrl& url, const QByteArray& contentType)
{
    const QString segment = url.path().section(QLatin1Char('/'), -1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString ext = segment.mid(dot + 1).toLower();
        if (stableKeyCacheSafeExtension(ext))
            return ext;
    }
    const QString subtype = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).section(QLatin1Char('/'), 1).trimmed().toLower();
    if (subtype == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (subtype == QLatin1String("mpeg"))
        return QStringLiteral("mp3");
    return stableKeyCacheSafeExtension(subtype) ? subtype : QStringLiteral("bin");
}

// "max-age" of Cache-Control, else the default validity.
qint64 stableKeyCacheMaxAge(const QByteArray& cacheControl)
{
    static const QRegularExpression maxAge(QStringLiteral("max-age\\s*=\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = maxAge.match(QString::fromLatin1(cacheControl));
    if (match.hasMatch()) {
        bool ok = false;
        const qint64 seconds = match.captured(1).toLongLong(&ok);
        if (ok)
            return seconds;
    }
    return StableKeyCacheManager::kDefaultValiditySeconds;
}

Instant stableKeyCacheNow()
{
    return Clock::instance().now();
}

} // namespace

struct StableKeyCacheManager::State
{
    struct Entry
    {
        QString file; // name inside the folder
        qint64 validTill = 0; // micros
        qint64 touched = 0;   // micros
    };
    bool loaded = false;
    std::map<QString, Entry> entries;
    std::map<QString, std::unique_ptr<SharedResult<CachedMediaFile>>> flights;
};

StableKeyCacheManager::StableKeyCacheManager(QString folder, qint64 stalePeriodSeconds, int maxObjects, HttpTransport* transport)
    : _folder(std::move(folder))
    , _stalePeriodSeconds(stalePeriodSeconds)
    , _maxObjects(std::max(1, maxObjects))
    , _transport(transport)
    , _state(std::make_shared<State>())
{
}

StableKeyCacheManager::~StableKeyCacheManager() = default;

QString StableKeyCacheManager::keyFor(const QString& url)
{
    return StableMediaCacheKey::stableKey(url);
}

void StableKeyCacheManager::loadIndex()
{
    if (_state->loaded)
        return;
    _state->loaded = true;
    const QString indexPath = _folder + QLatin1Char('/') + stableKeyCacheIndexName;
    if (!QFileInfo::exists(indexPath)) {
        // Files without an index (an older layout) can never be found again.
        const QFileInfoList files = QDir(_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& file : files)
            removeInside(file.absoluteFilePath(), {_folder});
        return;
    }
    const std::optional<QByteArray> bytes = AtomicFile::read(indexPath, [](const QByteArray& data) {
        const std::optional<Json> parsed = parseJson(QByteArrayView(data));
        return parsed && parsed->is_object();
    });
    if (!bytes)
        return;
    const std::optional<Json> parsed = parseJson(QByteArrayView(*bytes));
    if (!parsed || !parsed->is_object())
        return;
    for (const auto& [key, value] : parsed->items()) {
        if (!value.is_object() || !value.contains("file") || !value["file"].is_string())
            continue;
        State::Entry entry;
        entry.file = value["file"].get<QString>();
        // Only names this cache makes: an index can never point outside the folder.
        static const QRegularExpression ownName(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{40}\\.[A-Za-z0-9]{1,10}")));
        if (!ownName.match(entry.file).hasMatch())
            continue;
        entry.validTill = value.value("valid_till", Json(0)).is_number_integer() ? value["valid_till"].get<qint64>() : 0;
        entry.touched = value.value("touched", Json(0)).is_number_integer() ? value["touched"].get<qint64>() : 0;
        _state->entries[QString::fromStdString(key)] = entry;
    }
}

void StableKeyCacheManager::saveIndex()
{
    Json index = Json::object();
    for (const auto& [key, entry] : _state->entries)
        index[key.toStdString()] = Json{{"file", entry.file}, {"valid_till", entry.validTill}, {"touched", entry.touched}};
    makePrivateFolder(_folder);
    if (!AtomicFile::write(_folder + QLatin1Char('/') + stableKeyCacheIndexName, toJsonBytes(index), kPrivateFileMode))
        stable_key_cache_log::noteStableKeyCache(QStringLiteral("index not written: ") + _folder);
}

std::optional<CachedMediaFile> StableKeyCacheManager::getFileFromCache(const QString& url)
{
    loadIndex();
    const QString key = keyFor(url);
    const auto found = _state->entries.find(key);
    if (found == _state->entries.end())
        return std::nullopt;
    const QString path = _folder + QLatin1Char('/') + found->second.file;
    if (!QFileInfo(path).isFile()) {
        _state->entries.erase(found);
        saveIndex();
        return std::nullopt;
    }
    // Kept in memory; the next write of the index carries it.
    found->second.touched = stableKeyCacheNow().micros();
    return CachedMediaFile{key, path, Instant::fromMicros(found->second.validTill)};
}

QCoro::Task<CachedMediaFile> StableKeyCacheManager::getSingleFile(QString url)
{
    if (const std::optional<CachedMediaFile> cached = getFileFromCache(url);
        cached && stableKeyCacheNow() < cached->validTill)
        co_return *cached;
    co_return co_await downloadFile(url);
}

QCoro::Task<CachedMediaFile> StableKeyCacheManager::downloadFile(QString url, std::optional<QString> key)
{
    const QString fileKey = key && !key->isEmpty() ? *key : keyFor(url);
    auto& flight = _state->flights[fileKey];
    if (!flight)
        flight = std::make_unique<SharedResult<CachedMediaFile>>();
    return flight->run([this, url, fileKey] { return fetch(url, fileKey); });
}

QCoro::Task<CachedMediaFile> StableKeyCacheManager::fetch(QString url, QString key)
{
    const std::weak_ptr<State> alive = _state;
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw std::runtime_error("not a downloadable address");
    HttpRequest request;
    request.url = address;
    request.publicHostsOnly = true;
    HttpTransport& transport = _transport ? *_transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(request));
    if (alive.expired())
        throw std::runtime_error("cache is gone");
    if (!response.isSuccess())
        throw std::runtime_error("download failed with status " + std::to_string(response.status));
    if (_acceptor && !_acceptor(response))
        throw std::runtime_error("answer not accepted");
    const Instant validTill =
        stableKeyCacheNow().plusMicros(stableKeyCacheMaxAge(response.header("Cache-Control")) * 1'000'000);
    co_return store(key, response.body, stableKeyCacheExtension(address, response.header("Content-Type")), validTill);
}

CachedMediaFile StableKeyCacheManager::putFile(const QString& url, const QByteArray& bytes, const QString& fileExtension,
                                               qint64 maxAgeSeconds)
{
    const QString ext = stableKeyCacheSafeExtension(fileExtension) ? fileExtension.toLower() : QStringLiteral("bin");
    return store(keyFor(url), bytes, ext, stableKeyCacheNow().plusMicros(maxAgeSeconds * 1'000'000));
}

CachedMediaFile StableKeyCacheManager::store(const QString& key, const QByteArray& bytes, const QString& extension,
                                             Instant validTill)
{
    loadIndex();
    // What people sent and were sent: the user's alone, as the databases are.
    makePrivateFolder(_folder);
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(40))
        + QLatin1Char('.') + extension;
    const QString path = _folder + QLatin1Char('/') + name;
    const auto previous = _state->entries.find(key);
    if (previous != _state->entries.end() && previous->second.file != name)
        removeInside(_folder + QLatin1Char('/') + previous->second.file, {_folder});
    if (!AtomicFile::write(path, bytes, kPrivateFileMode))
        throw std::runtime_error("cache file not written");
    _state->entries[key] = State::Entry{name, validTill.micros(), stableKeyCacheNow().micros()};
    trim();
    saveIndex();
    return CachedMediaFile{key, path, validTill};
}

void StableKeyCacheManager::trim()
{
    const qint64 staleBefore = stableKeyCacheNow().micros() - _stalePeriodSeconds * 1'000'000;
    std::vector<std::pair<qint64, QString>> byUse;
    for (auto it = _state->entries.begin(); it != _state->entries.end();) {
        const QString path = _folder + QLatin1Char('/') + it->second.file;
        if (it->second.touched < staleBefore || !QFileInfo(path).isFile()) {
            removeInside(path, {_folder});
            it = _state->entries.erase(it);
            continue;
        }
        byUse.emplace_back(it->second.touched, it->first);
        ++it;
    }
    if (static_cast<qsizetype>(byUse.size()) <= _maxObjects)
        return;
    std::sort(byUse.begin(), byUse.end());
    const size_t excess = byUse.size() - static_cast<size_t>(_maxObjects);
    for (size_t i = 0; i < excess; ++i) {
        const auto found = _state->entries.find(byUse[i].second);
        removeInside(_folder + QLatin1Char('/') + found->second.file, {_folder});
        _state->entries.erase(found);
    }
}

void StableKeyCacheManager::removeFile(const QString& key)
{
    loadIndex();
    const auto found = _state->entries.find(key);
    if (found == _state->entries.end())
        return;
    removeInside(_folder + QLatin1Char('/') + found->second.file, {_folder});
    _state->entries.erase(found);
    saveIndex();
}

void StableKeyCacheManager::emptyCache()
{
    _state->loaded = true;
    _state->entries.clear();
    const QFileInfoList files = QDir(_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& file : files)
        removeInside(file.absoluteFilePath(), {_folder});
    saveIndex();
}

int StableKeyCacheManager::fileCount()
{
    loadIndex();
    return static_cast<int>(_state->entries.size());
}

namespace {
std::unique_ptr<StableKeyCacheManager> stableKeyCacheIn(const QString& root, const char* name, qint64 staleSeconds,
                                                        int maxObjects, HttpTransport* transport)
{
    // The root is private even when an earlier run left it open.
    makePrivateFolder(root);
    return std::make_unique<StableKeyCacheManager>(QDir(root).absoluteFilePath(QLatin1String(name)), staleSeconds,
                                                   maxObjects, transport);
}

constexpr qint64 kStableKeyThirtyDays = 2'592'000;
constexpr qint64 kStableKeySevenDays = 604'800;
} // namespace

std::unique_ptr<StableKeyCacheManager> ChatImageCacheManager::make(const QString& root, HttpTransport* transport)
{
    return stableKeyCacheIn(root, "chatImageCache", kStableKeyThirtyDays, 500, transport);
}

std::unique_ptr<StableKeyCacheManager> ChatAudioCacheManager::make(const QString& root, HttpTransport* transport)
{
    return stableKeyCacheIn(root, "chatAudioCache", kStableKeyThirtyDays, 200, transport);
}

std::unique_ptr<StableKeyCacheManager> ChatFileCacheManager::make(const QString& root, HttpTransport* transport)
{
    return stableKeyCacheIn(root, "chatFileCache", kStableKeyThirtyDays, 100, transport);
}

std::unique_ptr<StableKeyCacheManager> ProfileImageCacheManager::make(const QString& root, HttpTransport* transport)
{
    return stableKeyCacheIn(root, "profileImageCache", kStableKeySevenDays, 300, transport);
}

// The process's caches are destroyed at exit like any static; nothing they hold outlives them.
StableKeyCacheManager& ChatMediaFiles::forMime(const QString& mimeType) const
{
    const QString lowered = mimeType.toLower();
    if (lowered.startsWith(QLatin1String("image/")))
        return images;
    if (lowered.startsWith(QLatin1String("audio/")))
        return audio;
    return files;
}

void MediaCachePopulator::putForMime(const ChatMediaFiles& caches, const QString& filePath, const QString& mimeType,
                                     const QString& url)
{
    try {
        QFile file(filePath);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        const QUrl parsed(url);
        const QString path = parsed.isValid() ? parsed.path() : url;
        const QString segment = path.section(QLatin1Char('/'), -1);
        const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot >= 0 && dot + 1 < segment.size() ? segment.mid(dot + 1) : QStringLiteral("bin");
        caches.forMime(mimeType).putFile(url, bytes, ext);
    } catch (const std::exception& error) {
        stable_key_cache_log::noteStableKeyCache(QStringLiteral("seeding skipped: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tolvik
