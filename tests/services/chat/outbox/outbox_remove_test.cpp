#include "outbox_test_support.h"

namespace tolvik::test {
namespace {

class OutboxRemoveTest : public OutboxTest
{
protected:
    std::shared_ptr<FakeMessageSource> source = std::make_shared<FakeMessageSource>();
};

TEST_F(OutboxRemoveTest, CancellingAQueuedMessageTakesItBackAndBlocksItsId)
{
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    waitForTask(outbox.enqueue(text(QStringLiteral("m2"), QStringLiteral("u1"))));

    EXPECT_TRUE(waitForTask(outbox.cancel(QStringLiteral("m1"))));
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"m2"}));
    EXPECT_EQ(droppedCopies, (QStringList{"m1:deleted"}));
    const auto discarded = analytics.captured(QStringLiteral("chat_send_discarded"));
    ASSERT_EQ(discarded.size(), 1);
    EXPECT_EQ(discarded[0].properties["client_msg_id"], "m1");
    EXPECT_FALSE(waitForTask(outbox.cancel(QStringLiteral("unknown"))));

    // A withdrawn id is refused by sync copies and never kept again by a direct send.
    bool copied = false;
    waitForTask(outboxes->queueCopy(QStringLiteral("m1"), [&]() -> QCoro::Task<void> {
        copied = true;
        co_return;
    }));
    EXPECT_FALSE(copied);
    waitForTask(outbox.drain());
    EXPECT_EQ(source->sentIds, (QStringList{"m2"}));
}

TEST_F(OutboxRemoveTest, CancelDuringASendDecidesByItsOutcome)
{
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.enqueue(text(QStringLiteral("landed"), QStringLiteral("u1"))));
    source->gate.emplace();
    auto drain = outbox.drain();
    ASSERT_TRUE(pumpUntil([&] { return source->sentIds.size() == 1; }));
    auto cancel = outbox.cancel(QStringLiteral("landed"));
    drainEvents();
    Completer<void> gate = *source->gate;
    source->gate.reset();
    gate.complete();
    // It reached the backend: a delete there is still needed.
    EXPECT_FALSE(waitForTask(std::move(cancel)));
    waitForTask(std::move(drain));
    EXPECT_EQ(outbox.length(), 0);

    // A send that failed leaves the entry queued, and the answer is no.
    waitForTask(outbox.enqueue(text(QStringLiteral("lost"), QStringLiteral("u1"))));
    source->gate.emplace();
    source->failOnce(QStringLiteral("lost"), std::make_exception_ptr(std::runtime_error("connection reset")));
    auto second = outbox.drain();
    ASSERT_TRUE(pumpUntil([&] { return source->sentIds.size() == 2; }));
    auto cancelLost = outbox.cancel(QStringLiteral("lost"));
    drainEvents();
    gate = *source->gate;
    source->gate.reset();
    gate.complete();
    EXPECT_FALSE(waitForTask(std::move(cancelLost)));
    waitForTask(std::move(second));
    EXPECT_EQ(outbox.length(), 1);
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"lost"}));
}

TEST_F(OutboxRemoveTest, RetryMakesAFailedEntryLiveAgain)
{
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    // Two transient failures, then a final one: three attempts counted.
    source->failOnce(QStringLiteral("m1"), std::make_exception_ptr(BackendHttpException("send", 503, "")));
    source->failOnce(QStringLiteral("m1"), std::make_exception_ptr(BackendHttpException("send", 502, "")));
    source->failOnce(QStringLiteral("m1"), std::make_exception_ptr(BackendHttpException("send", 400, "no")));
    waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    for (int i = 0; i < 3; ++i)
        waitForTask(outbox.drain());
    EXPECT_EQ(source->attempts, (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["retryCount"], 3);
    EXPECT_EQ(outbox.length(), 0);

    waitForTask(outbox.retry(QStringLiteral("m1")));
    const auto retried = analytics.captured(QStringLiteral("chat_send_retried"));
    ASSERT_EQ(retried.size(), 1);
    EXPECT_EQ(retried[0].properties["retry_count"], 3);
    EXPECT_EQ(outbox.length(), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["failed"], false);
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["retryCount"], 0);
    waitForTask(outbox.drain());
    EXPECT_EQ(source->sentIds.size(), 4);
    EXPECT_EQ(source->attempts.last(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("u1")), Json::array());
}

TEST_F(OutboxRemoveTest, RemoveFailsOnReleasedOrUnreadableOutboxes)
{
    OptimisticOutbox released(*outboxes, QStringLiteral("u1"), source);
    released.release();
    EXPECT_THROW(waitForTask(released.remove(QStringLiteral("m"))), OutboxEndedException);

    const QString path = fileOf(QStringLiteral("u2"));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder cannot be read as the queue
    OptimisticOutbox unreadable(*outboxes, QStringLiteral("u2"), source);
    EXPECT_THROW(waitForTask(unreadable.remove(QStringLiteral("m"))), OutboxUnreadableException);
    EXPECT_THROW(waitForTask(unreadable.cancel(QStringLiteral("m"))), OutboxUnreadableException);
}

TEST_F(OutboxRemoveTest, ADiscardStillWritingFinishesBeforeTheNextInstanceReads)
{
    auto first = std::make_unique<OptimisticOutbox>(*outboxes, QStringLiteral("u1"), source);
    waitForTask(first->enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    Completer<void> dropping;
    outboxes->setDropCopies([&](QString, bool) -> QCoro::Task<void> { co_await dropping.task(); });
    auto removal = first->remove(QStringLiteral("m1"));
    drainEvents();
    first.reset(); // account switched away
    OptimisticOutbox second(*outboxes, QStringLiteral("u1"), source);
    auto load = second.retry(QStringLiteral("load"));
    drainEvents();
    dropping.complete();
    waitForTask(std::move(removal));
    waitForTask(std::move(load));
    EXPECT_EQ(second.length(), 0);
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), QStringList{});
}

} // namespace
} // namespace tolvik::test

namespace tolvik::test {
namespace {

TEST_F(OutboxRemoveTest, SyncCopiesStopAfterAReleaseAndGiveWayToTheQueue)
{
    const qint64 epoch = outboxes->releaseEpoch();
    int sends = 0;
    const auto copy = [&](SendPermit permit) -> QCoro::Task<int> {
        permit.check(std::nullopt); // what a sender does first
        co_return ++sends;
    };
    // Any release since the pass began withholds the copy.
    OptimisticOutbox(*outboxes, QStringLiteral("u9"), source).release();
    EXPECT_THROW(waitForTask(outboxes->sendCopy<int>(QStringLiteral("c1"), QStringLiteral("u1"), epoch,
                                                             nullptr, copy)),
                 SendWithheldException);
    EXPECT_EQ(sends, 0);

    // While another copy holds the id's turn, `copyInDrain` leaves the id alone.
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.enqueue(text(QStringLiteral("c2"), QStringLiteral("u1"))));
    Completer<void> holding;
    auto holder = outboxes->queueCopy(QStringLiteral("c2"), [&]() -> QCoro::Task<void> {
        co_await holding.task();
    });
    bool inDrain = false;
    waitForTask(outboxes->copyInDrain(QStringLiteral("c2"), [&]() -> QCoro::Task<void> {
        inDrain = true;
        co_return;
    }));
    EXPECT_FALSE(inDrain);
    holding.complete();
    waitForTask(std::move(holder));
    // Once the id has landed, a queued copy drops the cached row as sent.
    waitForTask(outbox.drain());
    bool queued = false;
    waitForTask(outboxes->queueCopy(QStringLiteral("c2"), [&]() -> QCoro::Task<void> {
        queued = true;
        co_return;
    }));
    EXPECT_FALSE(queued);
    EXPECT_TRUE(droppedCopies.contains(QStringLiteral("c2:sent")));
}

} // namespace
} // namespace tolvik::test
