#include "services/media/media_cache_cleaner.h"
#include "support/fakes/fake_clock.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kDayMs = 86'400'000;

class ScriptedMediaIndex final : public MediaCacheIndex
{
public:
    QCoro::Task<MediaPrioritySnapshot> loadSnapshot() override
    {
        ++loads;
        if (gate) {
            Completer<void> wait = *gate;
            co_await wait.task();
        }
        if (failLoad)
            throw std::runtime_error("chat database unreadable");
        // A copy: GCC 12 moves a member named in co_return.
        MediaPrioritySnapshot copy = snapshot;
        co_return copy;
    }
    QCoro::Task<void> forgetUrl(QString remoteUrl) override
    {
        forgotten.append(remoteUrl);
        co_return;
    }

    MediaPrioritySnapshot snapshot;
    bool failLoad = false;
    std::optional<Completer<void>> gate;
    int loads = 0;
    QStringList forgotten;
};

class MediaCacheCleanerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        index = std::make_shared<ScriptedMediaIndex>();
        cleaner = std::make_unique<MediaCacheCleaner>(root.path(), index);
    }

    // A sparse file: its length counts, its blocks do not.
    QString makeFile(const QString& relative, qint64 size, qint64 ageDays, const QString& base = {})
    {
        const QString path = QDir(base.isEmpty() ? root.path() : base).absoluteFilePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(clock.now().millis() - ageDays * kDayMs, Qt::UTC),
                         QFileDevice::FileModificationTime);
        file.close();
        return path;
    }

    void record(const QString& path, const QString& messageId, std::optional<qint64> accessedDaysAgo)
    {
        CachedMediaRecord r;
        r.messageId = messageId;
        r.remoteUrl = QStringLiteral("https://media/") + QFileInfo(path).fileName();
        r.localPath = path;
        if (accessedDaysAgo)
            r.lastAccessed = clock.now().plusMillis(-*accessedDaysAgo * kDayMs);
        index->snapshot.mediaByPath[path] = r;
    }

    test::FakeClock clock;
    QTemporaryDir root;
    std::shared_ptr<ScriptedMediaIndex> index;
    std::unique_ptr<MediaCacheCleaner> cleaner;
};

TEST_F(MediaCacheCleanerTest, WithinBudgetNothingIsDeleted)
{
    const QString a = makeFile(QStringLiteral("chatImageCache/a.jpg"), 1000 * kMiB, 30);
    const QString b = makeFile(QStringLiteral("profileImageCache/b"), 945 * kMiB, 30); // about 1.9 GiB in all
    record(a, QStringLiteral("m1"), 30);
    test::waitForTask(cleaner->sweep());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(index->forgotten.isEmpty());
    EXPECT_EQ(cleaner->currentUsageBytes(), 1945 * kMiB);
}

TEST_F(MediaCacheCleanerTest, RecordPassEvictsOldMediaFirstAndNeverPinned)
{
    const QString pinned = makeFile(QStringLiteral("chatFileCache/pinned.pdf"), 700 * kMiB, 100);
    const QString oldest = makeFile(QStringLiteral("chatImageCache/oldest.jpg"), 300 * kMiB, 1);
    const QString eightDays = makeFile(QStringLiteral("chatImageCache/eight.jpg"), 500 * kMiB, 1);
    const QString sixDays = makeFile(QStringLiteral("chatAudioCache/six.m4a"), 700 * kMiB, 1);
    record(pinned, QStringLiteral("pinned-msg"), 100);
    record(oldest, QStringLiteral("m1"), 30);
    record(eightDays, QStringLiteral("m2"), 8);
    record(sixDays, QStringLiteral("m3"), 6);
    index->snapshot.pinnedMessageIds.insert(QStringLiteral("pinned-msg"));

    EXPECT_EQ(test::waitForTask(cleaner->sweepByRecords()), 800 * kMiB);
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_FALSE(QFile::exists(eightDays));
    EXPECT_TRUE(QFile::exists(sixDays));
    EXPECT_TRUE(QFile::exists(pinned));
    EXPECT_EQ(index->forgotten, (QStringList{QStringLiteral("https://media/oldest.jpg"), QStringLiteral("https://media/eight.jpg")}));
    // The folders are now within budget: the folder pass deletes nothing.
    EXPECT_EQ(test::waitForTask(cleaner->sweepIfOverThreshold()), 0);
    EXPECT_TRUE(QFile::exists(sixDays));
}

TEST_F(MediaCacheCleanerTest, RecordsNamingPathsOutsideTheCacheFoldersOnlyLoseTheRecord)
{
    QTemporaryDir elsewhere;
    const QString precious = makeFile(QStringLiteral("Documents/thesis.pdf"), 300 * kMiB, 200, elsewhere.path());
    // Inside the root, but not inside any cache folder.
    QDir().mkpath(root.filePath(QStringLiteral("chatFileCache")));
    const QString sneaky = makeFile(QStringLiteral("chatFileCache/../escape.bin"), 300 * kMiB, 150);
    const QString cached = makeFile(QStringLiteral("chatFileCache/a.bin"), 1600 * kMiB, 1);
    record(precious, QStringLiteral("m1"), 200);
    record(sneaky, QStringLiteral("m2"), 150);
    record(cached, QStringLiteral("m3"), 100);

    const qint64 freed = test::waitForTask(cleaner->sweepByRecords());
    EXPECT_TRUE(QFile::exists(precious));
    EXPECT_TRUE(QFile::exists(sneaky));
    EXPECT_EQ(index->forgotten.size(), 2); // both records dropped, files untouched
    EXPECT_EQ(freed, 0);
    EXPECT_TRUE(QFile::exists(cached));
}

TEST_F(MediaCacheCleanerTest, FolderPassTakesOrphansBeforeRecordedFiles)
{
    const QString orphan = makeFile(QStringLiteral("chatImageCache/nested/orphan.jpg"), 300 * kMiB, 1);
    const QString other = makeFile(QStringLiteral("chatImageCache/other.jpg"), 1000 * kMiB, 50);
    const QString pinned = makeFile(QStringLiteral("chatFileCache/pinned.pdf"), 900 * kMiB, 90);
    record(other, QStringLiteral("m1"), 50);
    record(pinned, QStringLiteral("pinned-msg"), 90);
    index->snapshot.pinnedMessageIds.insert(QStringLiteral("pinned-msg"));

    EXPECT_EQ(MediaCacheCleaner::tierFor({orphan, 300 * kMiB, clock.now()}, index->snapshot), CacheTier::orphan);
    // Recorded media are 1.86 GiB: within budget, so only the folder pass acts.
    test::waitForTask(cleaner->sweep());
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(pinned));
}

TEST_F(MediaCacheCleanerTest, UnreadableDatabaseMeansOldestFirstPinnedIncluded)
{
    const QString pinned = makeFile(QStringLiteral("chatFileCache/pinned.pdf"), 900 * kMiB, 90);
    const QString newer = makeFile(QStringLiteral("chatImageCache/newer.jpg"), 1300 * kMiB, 2);
    record(pinned, QStringLiteral("pinned-msg"), 90);
    index->snapshot.pinnedMessageIds.insert(QStringLiteral("pinned-msg"));
    index->failLoad = true;

    EXPECT_EQ(test::waitForTask(cleaner->sweepByRecords()), 0);
    EXPECT_EQ(test::waitForTask(cleaner->sweepIfOverThreshold()), 900 * kMiB);
    EXPECT_FALSE(QFile::exists(pinned));
    EXPECT_TRUE(QFile::exists(newer));
}

TEST_F(MediaCacheCleanerTest, LinksAreNeitherFollowedNorDeleted)
{
    QTemporaryDir elsewhere;
    const QString target = makeFile(QStringLiteral("big.bin"), 2500 * kMiB, 300, elsewhere.path());
    QDir().mkpath(root.filePath(QStringLiteral("chatFileCache")));
    ASSERT_TRUE(QFile::link(target, root.filePath(QStringLiteral("chatFileCache/link.bin"))));
    EXPECT_EQ(cleaner->currentUsageBytes(), 0);
    EXPECT_EQ(test::waitForTask(cleaner->sweepIfOverThreshold()), 0);
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(MediaCacheCleanerTest, MissingFoldersCountNothing)
{
    EXPECT_EQ(cleaner->currentUsageBytes(), 0);
    EXPECT_EQ(test::waitForTask(cleaner->sweepIfOverThreshold()), 0);
}

TEST_F(MediaCacheCleanerTest, TiersAndOrder)
{
    const Instant now = clock.now();
    record(QStringLiteral("/c/six"), QStringLiteral("m6"), 6);
    record(QStringLiteral("/c/eight"), QStringLiteral("m8"), 8);
    record(QStringLiteral("/c/never"), QStringLiteral("m0"), std::nullopt);
    record(QStringLiteral("/c/star"), QStringLiteral("s1"), 400);
    index->snapshot.starredMessageIds.insert(QStringLiteral("s1"));
    const MediaPrioritySnapshot& snap = index->snapshot;

    EXPECT_EQ(MediaCacheCleaner::tierFor({QStringLiteral("/c/six"), 1, now}, snap), CacheTier::recentlyViewed);
    EXPECT_EQ(MediaCacheCleaner::tierFor({QStringLiteral("/c/eight"), 1, now}, snap), CacheTier::other);
    EXPECT_EQ(MediaCacheCleaner::tierFor({QStringLiteral("/c/never"), 1, now}, snap), CacheTier::other);
    EXPECT_EQ(MediaCacheCleaner::tierFor({QStringLiteral("/c/star"), 1, now}, snap), CacheTier::starred);
    EXPECT_EQ(cacheTierText(CacheTier::recentlyViewed), QStringLiteral("CacheTier.recentlyViewed"));

    // A file seen 6 days ago goes after every "other" file, however old; the
    // record's last access, not the file's time, decides the age.
    const std::vector<CacheCandidate> order = MediaCacheCleaner::orderForEviction(
        {{QStringLiteral("/c/six"), 1, now.plusMillis(-900 * kDayMs)},
         {QStringLiteral("/c/star"), 1, now},
         {QStringLiteral("/c/eight"), 1, now},
         {QStringLiteral("/c/orphan"), 1, now},
         {QStringLiteral("/c/never"), 1, now.plusMillis(-20 * kDayMs)}},
        snap);
    QStringList paths;
    for (const auto& c : order)
        paths.append(c.path);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/c/orphan"), QStringLiteral("/c/never"), QStringLiteral("/c/eight"),
                                  QStringLiteral("/c/six")}));
}

TEST_F(MediaCacheCleanerTest, TimersAndTheBusyFlag)
{
    cleaner->startPeriodic();
    clock.advanceMs(29'999);
    EXPECT_EQ(index->loads, 0);
    clock.advanceMs(1);
    EXPECT_EQ(index->loads, 1); // the record pass; the folder pass found nothing to do
    clock.advanceMs(MediaCacheCleaner::kPeriodMs - 30'000);
    EXPECT_EQ(index->loads, 2);
    cleaner->stopPeriodic();
    clock.advanceMs(MediaCacheCleaner::kPeriodMs * 2);
    EXPECT_EQ(index->loads, 2);

    // While one pass waits for the database, the other answers 0 at once.
    index->gate = Completer<void>();
    const QString file = makeFile(QStringLiteral("chatImageCache/x.jpg"), 2200 * kMiB, 10);
    auto first = cleaner->sweepByRecords();
    EXPECT_EQ(test::waitForTask(cleaner->sweepIfOverThreshold()), 0);
    index->gate->complete();
    EXPECT_EQ(test::waitForTask(std::move(first)), 0);
    index->gate.reset();
    EXPECT_GT(test::waitForTask(cleaner->sweepIfOverThreshold()), 0);
    EXPECT_FALSE(QFile::exists(file));
}

// Each account's cleaner is its session's, over that session's media folders: one account's sweep
// never deletes another's files.
TEST(MediaCacheCleanerSessionTest, EachAccountSweepsOnlyItsOwnFolders)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    MediaCacheCleaner& adaCleaner = MediaCacheCleaner::of(ada.session());
    EXPECT_EQ(&MediaCacheCleaner::of(ada.session()), &adaCleaner);
    ASSERT_NE(&MediaCacheCleaner::of(bob.session()), &adaCleaner);
    ASSERT_NE(adaCleaner.root(), MediaCacheCleaner::of(bob.session()).root());

    const auto bigFile = [](const MediaCacheCleaner& cleaner) {
        const QString path = QDir(cleaner.root()).absoluteFilePath(QStringLiteral("chatImageCache/big.jpg"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(2200 * kMiB));
        return path;
    };
    const QString adaFile = bigFile(adaCleaner);
    const QString bobFile = bigFile(MediaCacheCleaner::of(bob.session()));
    test::waitForTask(adaCleaner.sweep());
    EXPECT_FALSE(QFile::exists(adaFile));
    EXPECT_TRUE(QFile::exists(bobFile));
}

} // namespace
} // namespace tolvik
