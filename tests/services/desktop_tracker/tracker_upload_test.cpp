// The activity upload: posts per flush, what each answer and refusal does to the queue and state.
#include "services/desktop_tracker/tracker_upload.h"

#include "dev_backend.h"
#include "services/backend/backend_api_exception.h"
#include "services/desktop_tracker/tracker_queue.h"
#include "services/time_tracking/time_entries_service.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "time/time_entry_routes.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TrackerBlock uploadBlock(int n, Instant now)
{
    TrackerBlock made;
    made.clientId = QStringLiteral("b%1").arg(n);
    made.startedAt = now.plusMicros(-qint64(n + 10) * 60'000'000);
    made.endedAt = made.startedAt.plusMicros(60'000'000);
    made.lastActiveAt = *made.endedAt;
    made.taskId = QStringLiteral("t1");
    return made;
}

// Records each post and answers from a script: a result per block, or one failure.
struct UploadPosts
{
    std::vector<std::pair<std::vector<Json>, bool>> posts;
    std::optional<BackendApiException> failure;

    TrackerUploader::Post post()
    {
        return [this](std::vector<Json> blocks, bool running) -> QCoro::Task<std::vector<TrackerBlockResult>> {
            posts.emplace_back(blocks, running);
            if (failure)
                throw *failure;
            std::vector<TrackerBlockResult> results;
            for (const Json& block : blocks) {
                TrackerBlockResult result;
                result.clientId = QString::fromStdString(block.value("client_id", std::string()));
                result.entryId = QStringLiteral("e-") + result.clientId;
                result.status = QStringLiteral("ok");
                results.push_back(result);
            }
            co_return results;
        };
    }
};

TEST(TrackerUpload, RefusalsSortByStatusAndCode)
{
    struct Case
    {
        int status;
        const char* code;
        std::optional<TrackerRefusal> refusal;
    };
    const Case cases[] = {
        {422, "future_entry", TrackerRefusal{false, TrackerSyncProblem::clockAhead}},
        {403, "future_entry", TrackerRefusal{false, TrackerSyncProblem::clockAhead}},
        {422, "block_refused", TrackerRefusal{true, TrackerSyncProblem::refused}},
        {400, "bad", TrackerRefusal{true, TrackerSyncProblem::refused}},
        {403, "forbidden", TrackerRefusal{false, TrackerSyncProblem::refused}},
        {401, "future_entry", std::nullopt},
        {408, "x", std::nullopt},
        {429, "x", std::nullopt},
        {500, "x", std::nullopt},
        {0, "future_entry", std::nullopt},
        {302, "x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackerRefusalOf(c.status, QString::fromLatin1(c.code)), c.refusal) << c.status << ' ' << c.code;
}

TEST(TrackerUpload, AnswersAndFailuresSetTheStateAndTheQueue)
{
    test::FakeClock clock;
    const Instant now = clock.now();
    struct Case
    {
        const char* name;
        std::optional<BackendApiException> failure;
        std::optional<bool> offline;
        std::optional<std::optional<TrackerSyncProblem>> problem;
        size_t nextBatch; // blocks the next take hands out
    };
    const Case cases[] = {
        {"accepted", std::nullopt, false, std::optional<TrackerSyncProblem>(), 0},
        {"clock ahead", BackendApiException(422, QStringLiteral("future_entry"), {}), std::nullopt,
         std::optional(TrackerSyncProblem::clockAhead), 8},
        {"refused batch", BackendApiException(422, QStringLiteral("block_refused"), {}), std::nullopt,
         std::optional(TrackerSyncProblem::refused), 4},
        {"forbidden", BackendApiException(403, QStringLiteral("forbidden"), {}), std::nullopt,
         std::optional(TrackerSyncProblem::refused), 8},
        {"unauthorised", BackendApiException(401, QStringLiteral("not_authenticated"), {}), std::nullopt, std::nullopt, 8},
        {"throttled", BackendApiException(429, QStringLiteral("rate_limited"), {}), std::nullopt, std::nullopt, 8},
        {"no status", BackendApiException(std::nullopt, QStringLiteral("whatever"), {}), true, std::nullopt, 8},
        {"network", BackendApiException::networkError(QStringLiteral("down")), true, std::nullopt, 8},
        {"server", BackendApiException(503, QStringLiteral("unavailable"), {}), true, std::nullopt, 8},
    };
    for (const Case& c : cases) {
        TrackerQueue queue;
        for (int i = 0; i < 8; ++i)
            queue.upsert(uploadBlock(i, now));
        UploadPosts posts;
        posts.failure = c.failure;
        TrackerUploader uploader(posts.post(), clock);
        const TrackerUploader::Outcome outcome = test::waitForTask(uploader.flush({&queue, nullptr, nullptr}));
        ASSERT_EQ(posts.posts.size(), 1u) << c.name;
        EXPECT_EQ(posts.posts[0].first.size(), 8u) << c.name;
        EXPECT_EQ(outcome.offline, c.offline) << c.name;
        EXPECT_EQ(outcome.syncProblem, c.problem) << c.name;
        const std::optional<TrackerBatch> next = queue.take(now);
        EXPECT_EQ(next ? next->blocks.size() : 0u, c.nextBatch) << c.name;
        EXPECT_FALSE(uploader.flushing());
    }
}

TEST(TrackerUpload, AFlushPostsAtLeastOnceAndAtMostFiveTimes)
{
    test::FakeClock clock;
    UploadPosts posts;
    TrackerUploader uploader(posts.post(), clock);
    TrackerQueue empty;
    const TrackerUploader::Outcome nothing = test::waitForTask(uploader.flush({&empty, nullptr, nullptr}));
    ASSERT_EQ(posts.posts.size(), 1u);
    EXPECT_TRUE(posts.posts[0].first.empty());
    EXPECT_TRUE(posts.posts[0].second);
    EXPECT_EQ(nothing.offline, false);
    EXPECT_EQ(nothing.syncProblem, std::optional<std::optional<TrackerSyncProblem>>(std::in_place));

    TrackerQueue full;
    for (int i = 0; i < TrackerQueue::kMaxBatch * 5 + 30; ++i)
        full.upsert(uploadBlock(i, clock.now()));
    posts.posts.clear();
    (void)test::waitForTask(uploader.flush({&full, nullptr, nullptr}, false));
    EXPECT_EQ(posts.posts.size(), 5u);
    EXPECT_FALSE(posts.posts.back().second); // the last flush of a shut-down
    EXPECT_EQ(full.length(), 30);
}

// A flush held open until the test answers it.
struct HeldPost
{
    Completer<> answer;
    int posts = 0;

    TrackerUploader::Post post()
    {
        return [this](std::vector<Json>, bool) -> QCoro::Task<std::vector<TrackerBlockResult>> {
            ++posts;
            QCoro::Task<void> answered = answer.task();
            co_await std::move(answered);
            co_return std::vector<TrackerBlockResult>{};
        };
    }
};

TEST(TrackerUpload, AWaitForIdleResumesAfterTheRunningFlushOnALaterTurn)
{
    test::FakeClock clock;
    HeldPost held;
    TrackerQueue queue;
    TrackerUploader uploader(held.post(), clock);
    QCoro::Task<TrackerUploader::Outcome> first = uploader.flush({&queue, nullptr, nullptr});
    ASSERT_TRUE(uploader.flushing());
    bool idle = false;
    bool flushingWhenResumed = true;
    QCoro::Task<void> waiter = [](TrackerUploader& up, bool& resumed, bool& flushing) -> QCoro::Task<void> {
        co_await up.whenIdle();
        flushing = up.flushing();
        resumed = true;
    }(uploader, idle, flushingWhenResumed);
    held.answer.complete();
    EXPECT_FALSE(uploader.flushing());
    EXPECT_FALSE(idle) << "a waiter never resumes inside the flush that ended";
    test::waitForTask(std::move(waiter));
    EXPECT_TRUE(idle);
    EXPECT_FALSE(flushingWhenResumed);
    EXPECT_EQ(test::waitForTask(std::move(first)).offline, false);
    // A second flush waits again, for its own end.
    HeldPost again;
    TrackerUploader next(again.post(), clock);
    QCoro::Task<TrackerUploader::Outcome> running = next.flush({&queue, nullptr, nullptr});
    QCoro::Task<void> secondWait = next.whenIdle();
    again.answer.complete();
    test::waitForTask(std::move(secondWait));
    EXPECT_EQ(again.posts, 1);
    (void)test::waitForTask(std::move(running));
}

TEST(TrackerUpload, AWaitForIdleFailsWhenTheUploaderGoesInsteadOfResumingIntoIt)
{
    test::FakeClock clock;
    HeldPost held;
    TrackerQueue queue;
    auto uploader = std::make_unique<TrackerUploader>(held.post(), clock);
    QCoro::Task<TrackerUploader::Outcome> flushing = uploader->flush({&queue, nullptr, nullptr});
    QCoro::Task<void> waiter = uploader->whenIdle();
    uploader.reset();
    EXPECT_THROW(test::waitForTask(std::move(waiter)), BrokenPromiseError);
    held.answer.complete(); // the flush finds its uploader gone and drops the answer
    EXPECT_FALSE(test::waitForTask(std::move(flushing)).posted);
}

TEST(TrackerUpload, ABlockGivenUpAfterAWeekOfRefusalsStaysShownUntilTheNextStart)
{
    test::FakeClock clock;
    TrackerQueue queue;
    queue.upsert(uploadBlock(1, clock.now()));
    UploadPosts posts;
    posts.failure = BackendApiException(422, QStringLiteral("block_refused"), {});
    TrackerUploader uploader(posts.post(), clock);
    // Refused alone it backs off; eight days on the queue gives it up.
    for (int round = 0; round < 40 && queue.length() > 0; ++round) {
        (void)test::waitForTask(uploader.flush({&queue, nullptr, nullptr}));
        clock.advanceMs(6 * 3600 * 1000);
    }
    ASSERT_EQ(queue.length(), 0);
    EXPECT_EQ(queue.refused(), 0);
    posts.failure.reset();
    const TrackerUploader::Outcome outcome = test::waitForTask(uploader.flush({&queue, nullptr, nullptr}));
    EXPECT_EQ(outcome.offline, false);
    EXPECT_EQ(outcome.syncProblem, std::optional(std::optional(TrackerSyncProblem::refused)));
    TrackerUploader restarted(posts.post(), clock);
    EXPECT_EQ(test::waitForTask(restarted.flush({&queue, nullptr, nullptr})).syncProblem,
              std::optional<std::optional<TrackerSyncProblem>>(std::in_place));
}

// The same flush against the stand-in's upload over loopback.
class TrackerUploadStandIn : public ::testing::Test
{
protected:
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TimeEntriesService service{TimeEntriesService::clientWith(ada.session().credentials().currentToken),
                               [] { return QStringLiteral("Europe/Berlin"); }};
    TrackerUploader uploader{[this](std::vector<Json> blocks, bool running) {
                                 return service.activity(std::move(blocks), QStringLiteral("d1"), QStringLiteral("Laptop"), running);
                             },
                             process.clock()};
};

TEST_F(TrackerUploadStandIn, EmptyPostsAndARefusedBatchOfEight)
{
    TrackerQueue queue;
    TrackerUploader::Outcome outcome = test::waitForTask(uploader.flush({&queue, nullptr, nullptr}));
    EXPECT_TRUE(outcome.posted);
    EXPECT_EQ(outcome.offline, false);

    const Instant now = process.clock().now();
    for (int i = 0; i < 8; ++i)
        queue.upsert(uploadBlock(i, now));
    devbackend::standInRefuseTrackerPostsHolding(process.backend()->store(), QStringLiteral("b3"), true);
    outcome = test::waitForTask(uploader.flush({&queue, nullptr, nullptr}));
    EXPECT_EQ(outcome.syncProblem, std::optional(std::optional(TrackerSyncProblem::refused)));
    ASSERT_TRUE(queue.take(process.clock().now()));
    EXPECT_EQ(queue.take(process.clock().now())->blocks.size(), 4u);

    devbackend::standInRefuseTrackerPostsHolding(process.backend()->store(), QStringLiteral("b3"), false);
    outcome = test::waitForTask(uploader.flush({&queue, nullptr, nullptr}));
    EXPECT_EQ(outcome.offline, false);
    EXPECT_EQ(queue.length(), 0);
    EXPECT_EQ(outcome.syncProblem, std::optional<std::optional<TrackerSyncProblem>>(std::in_place));
}

} // namespace
} // namespace tolvik
