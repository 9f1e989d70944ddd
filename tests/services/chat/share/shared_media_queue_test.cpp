#include "services/chat/share/shared_media_queue.h"

#include "database/cache/app_databases_path.h"
#include "database/sqlite_db.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace tolvik {

class SharedMediaQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        QDir().mkpath(staging);
    }
    void TearDown() override
    {
        test::waitForTask(queue.detach());
        setAppDatabasesPathForTesting(QString());
    }

    QString writeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        return path;
    }

    static ShareQueueItem item(const QString& batch, const QString& chat, const QString& type = QStringLiteral("text"))
    {
        ShareQueueItem made;
        made.batchId = batch;
        made.chatId = chat;
        made.type = type;
        made.content = QStringLiteral("hello");
        made.createdAtMs = Clock::instance().now().millis();
        made.updatedAtMs = made.createdAtMs;
        return made;
    }

    QList<ShareQueueItem> rows() { return test::waitForTask(queue.snapshot()); }

    bool settled()
    {
        const QList<ShareQueueItem> items = rows();
        return std::none_of(items.begin(), items.end(), [](const ShareQueueItem& i) {
            return i.status == ShareItemStatus::queued || i.status == ShareItemStatus::uploading;
        });
    }

    QTemporaryDir dir;
    QString staging = dir.filePath(QStringLiteral("staging"));
    test::FakeClock clock;
    SharedMediaQueue queue{staging};
};

namespace {

SharedMediaQueue::Sender shareQueueAnswering(ShareSendResult result, QList<ShareQueueItem>* seen)
{
    return [result, seen](ShareQueueItem item) -> QCoro::Task<ShareSendResult> {
        seen->append(item);
        co_return result;
    };
}

} // namespace

TEST_F(SharedMediaQueueTest, TransientFailuresPauseTwoEightThirtySecondsThenFail)
{
    QList<qint64> calledAt;
    test::waitForTask(queue.init(
        [&calledAt](ShareQueueItem) -> QCoro::Task<ShareSendResult> {
            calledAt.append(Clock::instance().now().millis());
            co_return ShareSendResult::transientFailure;
        },
        std::nullopt));
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b1"), QStringLiteral("r1"))}));

    ASSERT_TRUE(test::pumpUntil([&] { return calledAt.size() == 1; }));
    for (const qint64 pause : {2000, 8000, 30000}) {
        const qsizetype before = calledAt.size();
        // The pause holds the whole queue: nothing is sent before it ends.
        ASSERT_TRUE(test::pumpUntil([&] { return clock.pendingTimers() > 0; }));
        clock.advanceMs(pause);
        ASSERT_TRUE(test::pumpUntil([&] { return calledAt.size() == before + 1; }));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));

    const QList<ShareQueueItem> items = rows();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].status, ShareItemStatus::failed);
    EXPECT_EQ(items[0].attempts, 4);
    EXPECT_EQ(items[0].lastError, QStringLiteral("max attempts reached"));
    ASSERT_EQ(calledAt.size(), 4);
    EXPECT_EQ(calledAt[1] - calledAt[0], 2000);
    EXPECT_EQ(calledAt[2] - calledAt[1], 8000);
    EXPECT_EQ(calledAt[3] - calledAt[2], 30000);
}

TEST_F(SharedMediaQueueTest, ThrowingSenderFailsItemAtOnceAndQueueGoesOn)
{
    QList<QString> sent;
    test::waitForTask(queue.init(
        [&sent](ShareQueueItem item) -> QCoro::Task<ShareSendResult> {
            if (item.chatId == QLatin1String("bad"))
                throw std::runtime_error("refused");
            sent.append(item.chatId);
            co_return ShareSendResult::sent;
        },
        std::nullopt));
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b1"), QStringLiteral("bad")),
                                          item(QStringLiteral("b1"), QStringLiteral("good"))}));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));

    const QList<ShareQueueItem> items = rows();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].chatId, QStringLiteral("bad")); // insertion order within one created_at_ms
    EXPECT_EQ(items[0].status, ShareItemStatus::failed);
    EXPECT_EQ(items[0].attempts, 1);
    EXPECT_EQ(items[0].lastError, QStringLiteral("permanent error"));
    EXPECT_EQ(items[1].status, ShareItemStatus::sent);
    EXPECT_EQ(sent, QList<QString>{QStringLiteral("good")});
}

TEST_F(SharedMediaQueueTest, StagedFileGoesAfterLastSendAndOtherFilesNever)
{
    const QString stagedFile = writeFile(staging + QStringLiteral("/photo.jpg"));
    const QString usersFile = writeFile(dir.filePath(QStringLiteral("home/Pictures/mine.jpg")));
    // Names the user's file through the staging folder.
    const QString sneaky = staging + QStringLiteral("/../home/Pictures/mine.jpg");
    QList<bool> stagedExistedAtSend;
    test::waitForTask(queue.init(
        [&](ShareQueueItem item) -> QCoro::Task<ShareSendResult> {
            if (item.filePath == stagedFile)
                stagedExistedAtSend.append(QFileInfo::exists(stagedFile));
            co_return ShareSendResult::sent;
        },
        std::nullopt));

    QList<ShareQueueItem> batch;
    for (const QString& chat : {QStringLiteral("r1"), QStringLiteral("r2")}) {
        ShareQueueItem staged = item(QStringLiteral("b1"), chat, QStringLiteral("image"));
        staged.filePath = stagedFile;
        batch.append(staged);
    }
    for (const QString& path : {usersFile, sneaky}) {
        ShareQueueItem own = item(QStringLiteral("b1"), QStringLiteral("r3"), QStringLiteral("file"));
        own.filePath = path;
        batch.append(own);
    }
    test::waitForTask(queue.enqueueBatch(batch));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));

    EXPECT_EQ(stagedExistedAtSend, (QList<bool>{true, true}));
    EXPECT_FALSE(QFileInfo::exists(stagedFile));
    EXPECT_TRUE(QFileInfo::exists(usersFile));
}

// The account's queue goes (a sign-out) just after a staged file's send landed: the file still
// goes once its row is marked sent, with nothing read of the gone queue.
TEST_F(SharedMediaQueueTest, AStagedFileSentJustBeforeItsQueueWentStillGoes)
{
    const QString stagedFile = writeFile(staging + QStringLiteral("/late.jpg"));
    auto owned = std::make_unique<SharedMediaQueue>(staging);
    Completer<ShareSendResult> landed;
    bool asked = false;
    test::waitForTask(owned->init(
        [&](ShareQueueItem) -> QCoro::Task<ShareSendResult> {
            asked = true;
            return landed.task();
        },
        std::nullopt));
    ShareQueueItem staged = item(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("image"));
    staged.filePath = stagedFile;
    test::waitForTask(owned->enqueueBatch({staged}));
    ASSERT_TRUE(test::pumpUntil([&] { return asked; }, 30000));
    // Resumes the pump at once, up to the row's write; the queue goes while it is out.
    landed.complete(ShareSendResult::sent);
    owned.reset();
    EXPECT_TRUE(test::pumpUntil([&] { return !QFileInfo::exists(stagedFile); }, 30000));
}

TEST_F(SharedMediaQueueTest, FailedItemKeepsItsFile)
{
    const QString stagedFile = writeFile(staging + QStringLiteral("/clip.mp4"));
    test::waitForTask(queue.init(
        [](ShareQueueItem) -> QCoro::Task<ShareSendResult> {
            throw std::runtime_error("refused");
            co_return ShareSendResult::sent;
        },
        std::nullopt));
    ShareQueueItem video = item(QStringLiteral("b1"), QStringLiteral("r1"), QStringLiteral("video"));
    video.filePath = stagedFile;
    test::waitForTask(queue.enqueueBatch({video}));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_TRUE(QFileInfo::exists(stagedFile));
}

TEST_F(SharedMediaQueueTest, VersionOneFileGainsColumnsAndInterruptedSendGoesAgain)
{
    const QString path = appDatabaseFile(QStringLiteral("shared_media_queue.db"));
    {
        SqliteDb old;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& connection, int) {
            connection.executeScript(QStringLiteral(
                "CREATE TABLE share_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, batch_id TEXT NOT NULL,"
                " chat_id TEXT NOT NULL, type TEXT NOT NULL, content TEXT, file_path TEXT, mime_type TEXT,"
                " file_size INTEGER, caption TEXT, status TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
                " last_error TEXT, created_at_ms INTEGER NOT NULL, updated_at_ms INTEGER NOT NULL);"
                "INSERT INTO share_queue (batch_id, chat_id, type, content, status, created_at_ms, updated_at_ms)"
                " VALUES ('old', 'r1', 'text', 'cut off', 'uploading', 1, 1);"));
        };
        test::waitForTask(old.open(path, 1, callbacks));
        test::waitForTask(old.close());
    }

    QList<ShareQueueItem> seen;
    test::waitForTask(queue.init(shareQueueAnswering(ShareSendResult::sent, &seen), std::nullopt));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].content, QStringLiteral("cut off"));

    ShareQueueItem mentioned = item(QStringLiteral("b2"), QStringLiteral("r2"));
    mentioned.caption = QStringLiteral("hi @Ann");
    mentioned.captionMentions = {MessageMention(QStringLiteral("u7"), QStringLiteral("Ann"), 3, 7)};
    mentioned.messageId = QStringLiteral("m-1");
    mentioned.ownerUserId = QStringLiteral("u1");
    test::waitForTask(queue.enqueueBatch({mentioned}));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].messageId, QStringLiteral("m-1"));
    EXPECT_EQ(seen[1].ownerUserId, QStringLiteral("u1"));
    ASSERT_EQ(seen[1].captionMentions.size(), 1);
    EXPECT_EQ(seen[1].captionMentions[0].userId(), QStringLiteral("u7"));
    EXPECT_EQ(seen[1].captionMentions[0].end(), 7);
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));

    // A second open of the upgraded file changes nothing.
    test::waitForTask(queue.detach());
    test::waitForTask(queue.init(shareQueueAnswering(ShareSendResult::sent, &seen), std::nullopt));
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(SharedMediaQueueTest, EnqueueNeedsAnOpenQueue)
{
    const auto expectRefused = [this] {
        try {
            test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b"), QStringLiteral("r"))}));
            ADD_FAILURE() << "enqueued without a database";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "SharedMediaQueue.init() not called");
        }
    };
    expectRefused();
    QList<ShareQueueItem> seen;
    test::waitForTask(queue.init(shareQueueAnswering(ShareSendResult::sent, &seen), std::nullopt));
    test::waitForTask(queue.detach());
    expectRefused();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(SharedMediaQueueTest, OwnersAdoptUnownedRowsAndSwitchFiles)
{
    QList<ShareQueueItem> seen;
    // Holds the queue so that the rows stay queued while owners change.
    test::waitForTask(queue.init(shareQueueAnswering(ShareSendResult::otherOwner, &seen), std::nullopt));
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b1"), QStringLiteral("r1"))}));
    ASSERT_TRUE(test::pumpUntil([&] { return queue.isWaitingForOwner(); }));

    test::waitForTask(queue.adoptUser(QStringLiteral("u1")));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() >= 2 && queue.isWaitingForOwner(); }));
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b2"), QStringLiteral("r2"))}));
    QList<ShareQueueItem> items = rows();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].ownerUserId, QStringLiteral("u1"));
    EXPECT_EQ(items[1].ownerUserId, QStringLiteral("u1"));

    test::waitForTask(queue.reopenForUser(QStringLiteral("u2")));
    EXPECT_EQ(queue.ownerUserId(), QStringLiteral("u2"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(appDatabaseFile(QStringLiteral("shared_media_queue_u2.db"))));
    EXPECT_EQ(SharedMediaQueue::databaseFileName(QStringLiteral("../u3")), std::nullopt);
}

TEST_F(SharedMediaQueueTest, OtherOwnersItemStaysQueuedUntilAnOwnerArrives)
{
    ShareSendResult answer = ShareSendResult::otherOwner;
    QList<ShareQueueItem> seen;
    test::waitForTask(queue.init(
        [&](ShareQueueItem item) -> QCoro::Task<ShareSendResult> {
            seen.append(item);
            co_return answer;
        },
        QStringLiteral("u1")));
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b1"), QStringLiteral("r1"))}));
    ASSERT_TRUE(test::pumpUntil([&] { return queue.isWaitingForOwner(); }));

    // Kicks while waiting send nothing; no attempt was counted.
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b2"), QStringLiteral("r2"))}));
    test::drainEvents();
    EXPECT_EQ(seen.size(), 1);
    QList<ShareQueueItem> items = rows();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].status, ShareItemStatus::queued);
    EXPECT_EQ(items[0].attempts, 0);

    answer = ShareSendResult::sent;
    test::waitForTask(queue.adoptUser(QStringLiteral("u1")));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    items = rows();
    EXPECT_EQ(items[0].status, ShareItemStatus::sent);
    EXPECT_EQ(items[1].status, ShareItemStatus::sent);
}

TEST_F(SharedMediaQueueTest, WatchPublishesToNewListenersAndEmptiesOnDetach)
{
    QList<ShareQueueItem> seen;
    test::waitForTask(queue.init(shareQueueAnswering(ShareSendResult::sent, &seen), std::nullopt));
    test::waitForTask(queue.enqueueBatch({item(QStringLiteral("b1"), QStringLiteral("r1"))}));
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));

    QObject context;
    QList<qsizetype> published;
    queue.watch(&context, [&published](const QList<ShareQueueItem>& items) { published.append(items.size()); });
    ASSERT_TRUE(test::pumpUntil([&] { return !published.isEmpty(); }));
    EXPECT_EQ(published.last(), 1);
    test::waitForTask(queue.detach());
    ASSERT_TRUE(test::pumpUntil([&] { return published.last() == 0; }));
}

TEST(ShareQueueItemTest, ReadsDamagedColumnsLeniently)
{
    const auto columns = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("id"), QStringLiteral("status"), QStringLiteral("caption_mentions")});
    struct Case
    {
        SqlValue status;
        SqlValue mentions;
        ShareItemStatus wantStatus;
        int wantMentions;
    };
    const Case cases[] = {
        {SqlValue("sent"), SqlValue(), ShareItemStatus::sent, 0},
        {SqlValue("sending"), SqlValue("not json"), ShareItemStatus::queued, 0},
        {SqlValue("failed"), SqlValue("{\"user_id\":\"u\"}"), ShareItemStatus::failed, 0},
        {SqlValue(), SqlValue("[1, \"x\", {\"user_id\":\"u\",\"username\":\"A\",\"start\":0,\"end\":2}]"),
         ShareItemStatus::queued, 1},
    };
    for (const Case& c : cases) {
        const ShareQueueItem read = ShareQueueItem::fromMap(SqlRow(columns, {SqlValue(5), c.status, c.mentions}));
        EXPECT_EQ(read.status, c.wantStatus);
        EXPECT_EQ(read.captionMentions.size(), c.wantMentions);
        EXPECT_EQ(read.attempts, 0);
        EXPECT_EQ(read.id, 5);
    }
    // Written back, no mentions is an empty array, not NULL; no id, no "id" column.
    ShareQueueItem fresh;
    const auto map = fresh.toMap();
    EXPECT_NE(map.first().first, QStringLiteral("id"));
    const auto mentions = std::find_if(map.begin(), map.end(),
                                       [](const auto& column) { return column.first == QLatin1String("caption_mentions"); });
    ASSERT_NE(mentions, map.end());
    EXPECT_EQ(mentions->second, SqlValue("[]"));
}

} // namespace tolvik
