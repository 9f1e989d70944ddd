#pragma once

#include "services/media/media_cache_index.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tolvik {

class AccountSession;

// How soon a cached file may go: lower ranks first; pinned and starred never
// go while the chat database can be read.
enum class CacheTier { orphan = 0, other = 1, recentlyViewed = 2, pinned = 3, starred = 4 };
int cacheTierRank(CacheTier tier);
QString cacheTierText(CacheTier tier); // "CacheTier.recentlyViewed"

// One file that may be evicted.
struct CacheCandidate
{
    QString path; // absolute
    qint64 size = 0;
    Instant time; // modification time, or the record's last access
};

// Keeps the downloaded media ("chatImageCache", "chatAudioCache",
// "chatFileCache", "profileImageCache" under one root) within 2 GiB: a sweep
// 30 s after start, then every 6 hours. Over budget, it trims to 85 % of it:
// first recorded chat media through the chat database (orphans, then old,
// then recently viewed; never pinned or starred), then the folders themselves.
// Files are only ever deleted inside the four cache folders; a record that
// names a path anywhere else only loses its record.
class MediaCacheCleaner
{
public:
    static constexpr qint64 kBudgetBytes = 2147483648LL;
    static constexpr qint64 kTrimTargetBytes = 1825361100LL; // 85 %, rounded down
    static constexpr qint64 kFirstSweepDelayMs = 30'000;
    static constexpr qint64 kPeriodMs = 21'600'000;
    static constexpr qint64 kRecentlyViewedMicros = 604'800LL * 1'000'000;

    // `root` holds the cache folders; `index` null: nothing recorded.
    explicit MediaCacheCleaner(QString root = defaultRootFolder(), std::shared_ptr<MediaCacheIndex> index = {});
    ~MediaCacheCleaner();
    MediaCacheCleaner(const MediaCacheCleaner&) = delete;
    MediaCacheCleaner& operator=(const MediaCacheCleaner&) = delete;

    // The folder the media caches live in (the user's cache folder).
    static QString defaultRootFolder();
    static QStringList cacheFolderNames();

    // The account's cleaner: its media root, ranked by its chat media records.
    static MediaCacheCleaner& of(AccountSession& session);
    void setIndex(std::shared_ptr<MediaCacheIndex> index);

    QString root() const { return _root; }
    QStringList cacheFolders() const;

    // Timers run on Scheduler::instance().
    void startPeriodic();
    void stopPeriodic();
    bool isRunning() const { return _firstSweep.isActive() || _periodic.isActive(); }

    // Both passes, then stale temporary files; never throws.
    [[nodiscard]] QCoro::Task<void> sweep();
    // Bytes freed by each pass; 0 while the other pass runs.
    [[nodiscard]] QCoro::Task<qint64> sweepByRecords();
    [[nodiscard]] QCoro::Task<qint64> sweepIfOverThreshold();
    qint64 currentUsageBytes() const;

    static std::vector<CacheCandidate> orderForEviction(const std::vector<CacheCandidate>& candidates,
                                                        const MediaPrioritySnapshot& snapshot);
    static CacheTier tierFor(const CacheCandidate& candidate, const MediaPrioritySnapshot& snapshot);

private:
    friend class MediaCleanerBusyGuard;
    struct Alive;
    bool removeCachedFile(const QString& path) const;
    std::vector<CacheCandidate> folderCandidates() const;

    QString _root;
    std::shared_ptr<MediaCacheIndex> _index;
    TimerHandle _firstSweep;
    TimerHandle _periodic;
    bool _busy = false;
    std::shared_ptr<Alive> _alive;
};

} // namespace tolvik
