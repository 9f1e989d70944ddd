#include "services/media/media_download_manager.h"

#include "support/fakes/fake_connectivity_source.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <stdexcept>

namespace tolvik {

// Jobs that wait until the test ends them, recording the order they started in.
class MediaDownloadManagerTest : public ::testing::Test
{
protected:
    MediaDownloadManagerTest()
        : manager(std::make_unique<test::FakeConnectivitySource>())
    {
        QObject::connect(&manager, &MediaDownloadManager::progress, &manager,
                         [this](const DownloadProgressEvent& event) { events.append(event); });
    }

    MediaDownloadJob job(const QString& key)
    {
        Completer<void> gate;
        gates.insert(key, gate);
        return MediaDownloadJob{key, [this, key, gate](CancellationToken token, MediaDownloadJob::Progress progress)
                                         -> QCoro::Task<void> {
            started.append(key);
            token.onCancel([gate]() mutable { gate.fail(std::runtime_error("cancelled")); });
            progress(1, 2);
            co_await gate.task();
        }};
    }
    void settle() { test::drainEvents(); }
    QList<DownloadProgressEvent::Phase> phasesOf(const QString& key) const
    {
        QList<DownloadProgressEvent::Phase> phases;
        for (const DownloadProgressEvent& event : events) {
            if (event.key == key)
                phases.append(event.phase);
        }
        return phases;
    }

    MediaDownloadManager manager;
    QHash<QString, Completer<void>> gates;
    QStringList started;
    QList<DownloadProgressEvent> events;
};

TEST_F(MediaDownloadManagerTest, AtMostThreeRunAndTheSecondLaneWaitsForTheFirst)
{
    EXPECT_TRUE(manager.enqueue(job(QStringLiteral("late")), MediaDownloadManager::Lane::second));
    for (const char* key : {"a", "b", "c", "d"})
        EXPECT_TRUE(manager.enqueue(job(QString::fromLatin1(key))));
    // Nothing starts inside enqueue: the drain runs after the current work.
    EXPECT_TRUE(started.isEmpty());
    settle();
    EXPECT_EQ(started, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(manager.runningCount(), 3);
    EXPECT_EQ(manager.queuedCount(), 2);

    gates[QStringLiteral("b")].complete();
    settle();
    EXPECT_EQ(started, (QStringList{"a", "b", "c", "d"}));
    gates[QStringLiteral("a")].fail(std::runtime_error("HTTP 500"));
    settle();
    EXPECT_EQ(started.last(), QStringLiteral("late"));
    EXPECT_EQ(manager.runningCount(), 3);
    EXPECT_EQ(manager.queuedCount(), 0);

    using Phase = DownloadProgressEvent::Phase;
    EXPECT_EQ(phasesOf(QStringLiteral("b")), (QList<Phase>{Phase::started, Phase::progress, Phase::finished}));
    EXPECT_EQ(phasesOf(QStringLiteral("a")), (QList<Phase>{Phase::started, Phase::progress, Phase::failed}));
    EXPECT_EQ(events.last().key, QStringLiteral("late"));
}

TEST_F(MediaDownloadManagerTest, OneJobPerKeyAndCancelling)
{
    EXPECT_TRUE(manager.enqueue(job(QStringLiteral("a"))));
    EXPECT_FALSE(manager.enqueue(job(QStringLiteral("a"))));
    settle();
    EXPECT_FALSE(manager.enqueue(job(QStringLiteral("a"))));
    for (const char* key : {"b", "c", "queued"})
        manager.enqueue(job(QString::fromLatin1(key)));
    settle();

    EXPECT_TRUE(manager.cancel(QStringLiteral("queued")));
    EXPECT_FALSE(manager.cancel(QStringLiteral("unknown")));
    EXPECT_TRUE(manager.cancel(QStringLiteral("a")));
    settle();
    EXPECT_FALSE(started.contains(QStringLiteral("queued")));
    EXPECT_EQ(phasesOf(QStringLiteral("a")).last(), DownloadProgressEvent::Phase::cancelled);
    EXPECT_EQ(manager.runningCount(), 2);
    // The key is free again once its job has ended.
    EXPECT_TRUE(manager.enqueue(job(QStringLiteral("a"))));

    manager.cancelAll();
    settle();
    EXPECT_EQ(manager.runningCount(), 0);
    EXPECT_EQ(manager.queuedCount(), 0);
}

} // namespace tolvik
