#include "outbox_test_support.h"

#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_trace.h"
#include "services/http/transport_error.h"

namespace tolvik::test {
namespace {

std::exception_ptr httpError(int status, const char* body, std::optional<qint64> retryAfter = std::nullopt)
{
    return std::make_exception_ptr(BackendHttpException("send", status, QString::fromUtf8(body), retryAfter));
}

TEST(OutboxClassify, TypedErrorsGoByStatusAndOthersByText)
{
    struct Case
    {
        const char* what;
        std::exception_ptr error;
        OutboxErrorKind kind;
    };
    const Case cases[] = {
        {"503", httpError(503, ""), OutboxErrorKind::transient},
        {"401 expired token", httpError(401, "{\"detail\":\"expired\"}"), OutboxErrorKind::transient},
        {"408", httpError(408, ""), OutboxErrorKind::transient},
        {"429", httpError(429, ""), OutboxErrorKind::transient},
        {"409 duplicate key", httpError(409, "duplicate key value violates unique"), OutboxErrorKind::duplicate},
        {"500 naming 23505", httpError(500, "error 23505"), OutboxErrorKind::duplicate},
        {"400 bad", httpError(400, "{\"detail\":\"bad\"}"), OutboxErrorKind::permanent},
        // The body's words must not turn a refusal into a retry.
        {"400 about 500 characters", httpError(400, "content longer than 500 characters"), OutboxErrorKind::permanent},
        {"403 network word", httpError(403, "network policy refuses"), OutboxErrorKind::permanent},
        {"api 502", std::make_exception_ptr(BackendApiException(502, "x", "upstream")), OutboxErrorKind::transient},
        {"api 422", std::make_exception_ptr(BackendApiException(422, "x", "timeout field")), OutboxErrorKind::permanent},
        {"api without answer", std::make_exception_ptr(BackendApiException::networkError("down")),
         OutboxErrorKind::transient},
        {"transport", std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, "refused")),
         OutboxErrorKind::transient},
        {"not signed in", std::make_exception_ptr(NotSignedInException()), OutboxErrorKind::transient},
        // Untyped errors: the text rules.
        {"text 503", std::make_exception_ptr(std::runtime_error("HTTP 503")), OutboxErrorKind::transient},
        {"text 1500", std::make_exception_ptr(std::runtime_error("took 1500 ms")), OutboxErrorKind::permanent},
        {"text 500 unit", std::make_exception_ptr(std::runtime_error("failed with 500 internal")),
         OutboxErrorKind::transient},
        {"text already exists", std::make_exception_ptr(std::runtime_error("row already exists")),
         OutboxErrorKind::duplicate},
        {"text connection reset", std::make_exception_ptr(std::runtime_error("Connection reset by peer")),
         OutboxErrorKind::transient},
        {"text rate limit", std::make_exception_ptr(std::runtime_error("Rate limit hit")), OutboxErrorKind::transient},
        {"text other", std::make_exception_ptr(std::runtime_error("invalid room")), OutboxErrorKind::permanent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptimisticOutbox::classify(c.error), c.kind) << c.what;
}

class OutboxDrainTest : public OutboxTest
{
protected:
    std::shared_ptr<FakeMessageSource> source = std::make_shared<FakeMessageSource>();
    OutboxChatStateHarness state{*outboxes};

    OptimisticOutbox& queueABC()
    {
        OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
        for (const char* id : {"A", "B", "C"})
            waitForTask(outbox.enqueue(text(QString::fromLatin1(id), QStringLiteral("u1"))));
        return outbox;
    }
};

TEST_F(OutboxDrainTest, TransientFailureKeepsOrderAndAsksForOneRetry)
{
    OptimisticOutbox& outbox = queueABC();
    source->failOnce(QStringLiteral("B"), httpError(503, "", 30000));
    waitForTask(outbox.drain());

    EXPECT_EQ(source->sentIds, (QStringList{"A", "B"}));
    EXPECT_EQ(state.sentIds(), (QStringList{"A"}));
    EXPECT_EQ(state.retryRequests, (QList<std::optional<qint64>>{30000}));
    const auto queued = analytics.captured(QStringLiteral("chat_send_queued_offline"));
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].properties["client_msg_id"], "B");
    EXPECT_EQ(queued[0].properties["queue_depth"], 2);
    EXPECT_EQ(queued[0].properties["room_id"], "room-1");
    const Json rows = rowsOf(QStringLiteral("u1"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], "B");
    EXPECT_EQ(rows[0]["retryCount"], 1);
    EXPECT_EQ(rows[0]["failed"], false);

    // The retry timer drains again; B carries its attempt count.
    clock.advanceMs(31000);
    ASSERT_TRUE(pumpUntil([&] { return state.sent.size() == 3; }));
    EXPECT_EQ(source->sentIds, (QStringList{"A", "B", "B", "C"}));
    EXPECT_EQ(source->attempts[2], 1);
    EXPECT_EQ(state.sentIds(), (QStringList{"A", "B", "C"}));
    // The queue's file follows on the write a burst of landings shares.
    EXPECT_TRUE(pumpUntil([&] { return rowsOf(QStringLiteral("u1")) == Json::array(); }));
}

// A long queue drains with a few writes of its file that the landings share, not one each that
// held the next send behind it, and the file ends empty.
TEST_F(OutboxDrainTest, ALongQueueDrainsOnAFewSharedWritesNotOneASend)
{
    OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
    constexpr int kQueued = 250;
    int queued = 0;
    for (int i = 0; i < kQueued; ++i)
        spawn([](OptimisticOutbox& into, ChatMessage message, int& count) -> QCoro::Task<void> {
            co_await into.enqueue(std::move(message));
            ++count;
        }(outbox, text(QStringLiteral("q%1").arg(i), QStringLiteral("u1")), queued), "queued offline");
    ASSERT_TRUE(pumpUntil([&] { return queued == kQueued; }));
    ASSERT_EQ(idsInFile(QStringLiteral("u1")).size(), kQueued);
    const qint64 before = outboxes->snapshotWrites();

    waitForTask(outbox.drain());
    EXPECT_EQ(state.sent.size(), kQueued);
    EXPECT_EQ(state.sentIds().front(), QStringLiteral("q0"));
    EXPECT_EQ(state.sentIds().back(), QStringLiteral("q249")) << "in the order queued";
    EXPECT_LE(outboxes->snapshotWrites() - before, 3);
    EXPECT_EQ(rowsOf(QStringLiteral("u1")), Json::array()) << "the drain ends with the file written";
}

TEST_F(OutboxDrainTest, PermanentFailureMarksOnlyThatEntry)
{
    OptimisticOutbox& outbox = queueABC();
    source->failOnce(QStringLiteral("B"), httpError(400, "{\"detail\":\"bad\"}"));
    waitForTask(outbox.drain());

    EXPECT_EQ(state.sentIds(), (QStringList{"A", "C"}));
    ASSERT_EQ(state.failed.size(), 1);
    EXPECT_EQ(state.failed[0].first.id, QStringLiteral("B"));
    EXPECT_TRUE(state.retryRequests.isEmpty());
    EXPECT_EQ(outbox.length(), 0);
    ASSERT_EQ(outbox.failed().size(), 1);
    const Json rows = rowsOf(QStringLiteral("u1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["failed"], true);
    EXPECT_EQ(rows[0]["retryCount"], 1);

    // A later drain leaves the failed entry alone until it is retried.
    waitForTask(outbox.drain());
    EXPECT_EQ(source->sentIds.count(QStringLiteral("B")), 1);
}

TEST_F(OutboxDrainTest, DuplicateCountsAsSentWithoutASequence)
{
    OptimisticOutbox& outbox = queueABC();
    source->failOnce(QStringLiteral("B"), httpError(409, "duplicate key"));
    waitForTask(outbox.drain());

    EXPECT_EQ(state.sentIds(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(state.sent[1].serverSeqId, std::nullopt);
    EXPECT_TRUE(state.sent[0].serverSeqId.has_value());
    EXPECT_TRUE(outboxes->hasLanded(QStringLiteral("B")));
    EXPECT_EQ(rowsOf(QStringLiteral("u1")), Json::array());
}

TEST_F(OutboxDrainTest, WithheldSendStopsTheDrainWithoutARetry)
{
    OptimisticOutbox& outbox = queueABC();
    source->failOnce(QStringLiteral("B"), std::make_exception_ptr(SendWithheldException()));
    waitForTask(outbox.drain());
    EXPECT_EQ(source->sentIds, (QStringList{"A", "B"}));
    EXPECT_TRUE(state.retryRequests.isEmpty());
    EXPECT_TRUE(state.failed.isEmpty());
    EXPECT_EQ(outbox.length(), 2);
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["retryCount"], 0);
}

TEST_F(OutboxDrainTest, OneDrainAtATimeAndLateEnqueuesJoinTheNextPass)
{
    OptimisticOutbox& outbox = queueABC();
    source->gate.emplace();
    auto first = outbox.drain();
    ASSERT_TRUE(pumpUntil([&] { return source->sentIds.size() == 1; }));
    // A second drain returns at once; `attempted` waits for A's outcome.
    waitForTask(outbox.drain());
    auto attemptedA = outbox.attempted(QStringLiteral("A"));
    waitForTask(outbox.enqueue(text(QStringLiteral("D"), QStringLiteral("u1"))));
    Completer<void> gate = *source->gate;
    source->gate.reset();
    gate.complete();
    waitForTask(std::move(attemptedA));
    waitForTask(std::move(first));
    EXPECT_EQ(source->sentIds, (QStringList{"A", "B", "C", "D"}));
    // Nothing runs: answered at once.
    waitForTask(outbox.attempted(QStringLiteral("A")));
}

TEST_F(OutboxDrainTest, ReleaseDuringASendSilencesItsOutcomeAndStopsTheRest)
{
    OptimisticOutbox& outbox = queueABC();
    source->gate.emplace();
    source->failOnce(QStringLiteral("A"), httpError(503, ""));
    auto running = outbox.drain();
    ASSERT_TRUE(pumpUntil([&] { return source->sentIds.size() == 1; }));
    outbox.release();
    Completer<void> gate = *source->gate;
    source->gate.reset();
    gate.complete();
    waitForTask(std::move(running));
    EXPECT_EQ(source->sentIds, (QStringList{"A"}));
    EXPECT_TRUE(state.retryRequests.isEmpty());
    EXPECT_TRUE(state.sent.isEmpty());
}

TEST_F(OutboxDrainTest, AnEntryLiveForAMinuteIsReportedStuckOnceAndRebuiltOnesNever)
{
    const QString path = fileOf(QStringLiteral("u1"));
    // A rebuilt row (its message did not read) has no known age.
    writeFile(path, R"([{"id":"rebuilt","message":{"id":"rebuilt","created_at":5,"user_id":"u1"}}])");
    source->gate.emplace();
    OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
    waitForTask(outbox.enqueue(text(QStringLiteral("young"), QStringLiteral("u1"), 50000)));
    ASSERT_EQ(outbox.length(), 2);

    DurableTraceQueue& traces = ChatTrace::instance().queue();
    const int before = traces.pendingCount();
    clock.advanceMs(9000); // young is 59 s old
    EXPECT_EQ(traces.pendingCount(), before);
    clock.advanceMs(6000); // the watchdog's turn at 61 s
    EXPECT_EQ(traces.pendingCount(), before + 1);
    clock.advanceMs(45000);
    EXPECT_EQ(traces.pendingCount(), before + 1);
}

} // namespace
} // namespace tolvik::test
