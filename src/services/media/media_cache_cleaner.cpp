#include "services/media/media_cache_cleaner.h"

#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/paths/file_guards.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace tolvik {

namespace media_cache_cleaner_log {
Q_LOGGING_CATEGORY(lcMediaCacheCleaner, "tolvik.media.cleaner")
void noteMediaSweepFailure(const char* what)
{
    qCDebug(lcMediaCacheCleaner) << "sweep ended:" << what;
}
} // namespace media_cache_cleaner_log

namespace {

Instant mediaCleanerModified(const QFileInfo& info)
{
    return instantFromDateTime(info.fileTime(QFileDevice::FileModificationTime)).value_or(Instant());
}

} // namespace

struct MediaCacheCleaner::Alive
{
    bool alive = true;
};

// Clears the busy flag on every way out of a pass, unless the cleaner is gone.
class MediaCleanerBusyGuard
{
public:
    MediaCleanerBusyGuard(std::weak_ptr<MediaCacheCleaner::Alive> alive, bool* busy)
        : _alive(std::move(alive)), _busy(busy)
    {
        *_busy = true;
    }
    ~MediaCleanerBusyGuard()
    {
        if (!_alive.expired())
            *_busy = false;
    }
    MediaCleanerBusyGuard(const MediaCleanerBusyGuard&) = delete;
    MediaCleanerBusyGuard& operator=(const MediaCleanerBusyGuard&) = delete;

private:
    std::weak_ptr<MediaCacheCleaner::Alive> _alive;
    bool* _busy;
};

int cacheTierRank(CacheTier tier)
{
    return static_cast<int>(tier);
}

QString cacheTierText(CacheTier tier)
{
    const char* name = "orphan";
    switch (tier) {
    case CacheTier::orphan: name = "orphan"; break;
    case CacheTier::other: name = "other"; break;
    case CacheTier::recentlyViewed: name = "recentlyViewed"; break;
    case CacheTier::pinned: name = "pinned"; break;
    case CacheTier::starred: name = "starred"; break;
    }
    return QStringLiteral("CacheTier.") + QLatin1String(name);
}

MediaCacheCleaner::MediaCacheCleaner(QString root, std::shared_ptr<MediaCacheIndex> index)
    : _root(std::move(root))
    , _index(index ? std::move(index) : std::make_shared<EmptyMediaCacheIndex>())
    , _alive(std::make_shared<Alive>())
{
}

MediaCacheCleaner::~MediaCacheCleaner()
{
    stopPeriodic();
}

QString MediaCacheCleaner::defaultRootFolder()
{
    // The profile photo cache and the chat media caches live side by side here.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QStringList MediaCacheCleaner::cacheFolderNames()
{
    return {QStringLiteral("chatImageCache"), QStringLiteral("chatAudioCache"), QStringLiteral("chatFileCache"),
            QStringLiteral("profileImageCache")};
}

void MediaCacheCleaner::setIndex(std::shared_ptr<MediaCacheIndex> index)
{
    _index = index ? std::move(index) : std::make_shared<EmptyMediaCacheIndex>();
}

QStringList MediaCacheCleaner::cacheFolders() const
{
    QStringList folders;
    for (const QString& name : cacheFolderNames())
        folders.append(QDir(_root).absoluteFilePath(name));
    return folders;
}

void MediaCacheCleaner::startPeriodic()
{
    stopPeriodic();
    const std::weak_ptr<Alive> alive = _alive;
    const auto run = [this, alive] {
        if (!alive.expired())
            spawn(sweep(), "media cache sweep");
    };
    _firstSweep = Scheduler::instance().singleShot(kFirstSweepDelayMs, run);
    _periodic = Scheduler::instance().periodic(kPeriodMs, run);
}

void MediaCacheCleaner::stopPeriodic()
{
    _firstSweep.cancel();
    _periodic.cancel();
    _firstSweep = TimerHandle();
    _periodic = TimerHandle();
}

QCoro::Task<void> MediaCacheCleaner::sweep()
{
    const std::weak_ptr<Alive> alive = _alive;
    try {
        co_await sweepByRecords();
        if (alive.expired())
            co_return;
        co_await sweepIfOverThreshold();
        if (alive.expired())
            co_return;
        pruneTemporaryFiles(Clock::instance().now(), temporaryFilesFolder());
    } catch (const std::exception& error) {
        media_cache_cleaner_log::noteMediaSweepFailure(error.what());
    } catch (...) {
        media_cache_cleaner_log::noteMediaSweepFailure("unknown error");
    }
}

bool MediaCacheCleaner::removeCachedFile(const QString& path) const
{
    // removeInside resolves links and "..", so a record or a link can never
    // point the deletion outside the cache folders.
    return removeInside(path, cacheFolders());
}

QCoro::Task<qint64> MediaCacheCleaner::sweepByRecords()
{
    if (_busy)
        co_return 0;
    const std::weak_ptr<Alive> alive = _alive;
    MediaCleanerBusyGuard guard(alive, &_busy);
    const std::shared_ptr<MediaCacheIndex> index = _index;

    MediaPrioritySnapshot snapshot;
    try {
        snapshot = co_await index->loadSnapshot();
    } catch (const std::exception&) {
        co_return 0;
    }
    if (alive.expired() || snapshot.isEmpty())
        co_return 0;

    std::vector<CacheCandidate> candidates;
    qint64 total = 0;
    for (const auto& [path, record] : snapshot.mediaByPath) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        CacheCandidate candidate;
        candidate.path = path;
        candidate.size = record.size.value_or(info.size());
        candidate.time = record.lastAccessed.value_or(mediaCleanerModified(info));
        total += candidate.size;
        candidates.push_back(std::move(candidate));
    }
    if (total <= kBudgetBytes)
        co_return 0;

    qint64 freed = 0;
    for (const CacheCandidate& candidate : orderForEviction(candidates, snapshot)) {
        if (total <= kTrimTargetBytes)
            break;
        const auto found = snapshot.mediaByPath.find(candidate.path);
        if (found == snapshot.mediaByPath.end())
            continue;
        const CachedMediaRecord record = found->second;
        // Outside the cache folders the file is not ours to delete: only the record goes.
        const bool deleted = removeCachedFile(candidate.path);
        co_await index->forgetUrl(record.remoteUrl);
        if (alive.expired())
            co_return freed;
        total -= candidate.size;
        if (deleted)
            freed += candidate.size;
    }
    co_return freed;
}

std::vector<CacheCandidate> MediaCacheCleaner::folderCandidates() const
{
    std::vector<CacheCandidate> candidates;
    for (const QString& folder : cacheFolders()) {
        if (!QFileInfo(folder).isDir())
            continue;
        // Links are neither followed nor counted: they may point anywhere.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // A cache's index is how its files are found again: never a candidate.
            if (info.isSymLink() || !info.isFile() || info.fileName() == QLatin1String("index.json"))
                continue;
            candidates.push_back({info.absoluteFilePath(), info.size(), mediaCleanerModified(info)});
        }
    }
    return candidates;
}

QCoro::Task<qint64> MediaCacheCleaner::sweepIfOverThreshold()
{
    if (_busy)
        co_return 0;
    const std::weak_ptr<Alive> alive = _alive;
    MediaCleanerBusyGuard guard(alive, &_busy);
    const std::shared_ptr<MediaCacheIndex> index = _index;

    qint64 usage = currentUsageBytes();
    if (usage <= kBudgetBytes)
        co_return 0;
    const std::vector<CacheCandidate> candidates = folderCandidates();
    if (candidates.empty())
        co_return 0;

    std::optional<MediaPrioritySnapshot> snapshot;
    try {
        snapshot = co_await index->loadSnapshot();
    } catch (const std::exception&) {
        snapshot.reset();
    }
    if (alive.expired())
        co_return 0;
    std::vector<CacheCandidate> ordered;
    if (!snapshot || snapshot->isEmpty()) {
        ordered = candidates;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const CacheCandidate& a, const CacheCandidate& b) { return a.time < b.time; });
    } else {
        ordered = orderForEviction(candidates, *snapshot);
    }

    qint64 freed = 0;
    for (const CacheCandidate& candidate : ordered) {
        if (usage <= kTrimTargetBytes)
            break;
        if (!removeCachedFile(candidate.path))
            continue;
        usage -= candidate.size;
        freed += candidate.size;
    }
    co_return freed;
}

qint64 MediaCacheCleaner::currentUsageBytes() const
{
    qint64 total = 0;
    for (const CacheCandidate& candidate : folderCandidates())
        total += candidate.size;
    return total;
}

CacheTier MediaCacheCleaner::tierFor(const CacheCandidate& candidate, const MediaPrioritySnapshot& snapshot)
{
    const auto found = snapshot.mediaByPath.find(candidate.path);
    if (found == snapshot.mediaByPath.end())
        return CacheTier::orphan;
    const CachedMediaRecord& record = found->second;
    if (record.messageId && snapshot.pinnedMessageIds.contains(*record.messageId))
        return CacheTier::pinned;
    if (record.messageId && snapshot.starredMessageIds.contains(*record.messageId))
        return CacheTier::starred;
    if (!record.lastAccessed)
        return CacheTier::other;
    const qint64 sinceAccess = Clock::instance().now().microsSince(*record.lastAccessed);
    return sinceAccess <= kRecentlyViewedMicros ? CacheTier::recentlyViewed : CacheTier::other;
}

std::vector<CacheCandidate> MediaCacheCleaner::orderForEviction(const std::vector<CacheCandidate>& candidates,
                                                                const MediaPrioritySnapshot& snapshot)
{
    struct Keyed
    {
        int rank;
        Instant age;
        const CacheCandidate* candidate;
    };
    std::vector<Keyed> keyed;
    for (const CacheCandidate& candidate : candidates) {
        const CacheTier tier = tierFor(candidate, snapshot);
        if (tier == CacheTier::pinned || tier == CacheTier::starred)
            continue;
        Instant age = candidate.time;
        const auto found = snapshot.mediaByPath.find(candidate.path);
        if (found != snapshot.mediaByPath.end() && found->second.lastAccessed)
            age = *found->second.lastAccessed;
        keyed.push_back({cacheTierRank(tier), age, &candidate});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.age < b.age;
    });
    std::vector<CacheCandidate> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& k : keyed)
        ordered.push_back(*k.candidate);
    return ordered;
}

} // namespace tolvik
