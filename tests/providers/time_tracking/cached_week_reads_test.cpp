#include "providers/time_tracking/time_tracking_store_fixture.h"

#include "providers/state/failed_read_retry.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "services/backend/backend_api_exception.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"

#include <QUrlQuery>

namespace tolvik {
namespace {

using test::TimeStoreTest;

class CachedWeekReadsTest : public TimeStoreTest
{
protected:
    // A read of a number: `answers` is served front first; an empty queue fails.
    std::unique_ptr<CachedWeekNotifier<int>> readOf(std::vector<int>* answers, bool ownOnly, int* loads)
    {
        CachedWeekDeps<int> made;
        made.userId = ada.account().userId;
        made.cache = &snapshots;
        made.key = QStringLiteral("time:test");
        made.decode = [](const Json& json) { return json.get<int>(); };
        made.encode = [](const int& value) { return Json(value); };
        made.load = [answers, loads]() -> QCoro::Task<int> {
            ++*loads;
            if (answers->empty())
                throw std::runtime_error("offline");
            const int next = answers->front();
            answers->erase(answers->begin());
            co_return next;
        };
        made.changes = live.changes();
        made.onConnect = live.onConnect();
        made.random = [](qint64) { return qint64(0); };
        made.ownOnly = ownOnly;
        return std::make_unique<CachedWeekNotifier<int>>(std::move(made));
    }
};

TEST_F(CachedWeekReadsTest, TheSnapshotShowsFirstAndAFailedRefreshKeepsTheValue)
{
    snapshots.values[QStringLiteral("time:test")] = Json(7);
    std::vector<int> answers{8};
    int loads = 0;
    std::vector<CachedRead<int>> published;
    auto read = readOf(&answers, false, &loads);
    QObject::connect(read.get(), &StateNotifierBase::changed, [&] { published.push_back(read->state()); });
    EXPECT_EQ(read->state(), CachedRead<int>{}) << "no value, loading";
    settle();
    ASSERT_GE(published.size(), 2u);
    EXPECT_EQ(published[0], (CachedRead<int>{7, true, std::nullopt})) << "the snapshot first, still loading";
    EXPECT_EQ(read->state(), (CachedRead<int>{8, false, std::nullopt}));
    EXPECT_EQ(snapshots.values.at(QStringLiteral("time:test")), Json(8)) << "the answer is written back";

    test::waitForTask(read->refetch());
    EXPECT_EQ(read->state().value, 8);
    EXPECT_FALSE(read->state().loading);
    EXPECT_TRUE(read->state().error) << "the failure is kept beside the last value";

    answers.push_back(9);
    test::waitForTask(read->refetch());
    EXPECT_EQ(read->state(), (CachedRead<int>{9, false, std::nullopt}));

    read->patch([](const int& value) { return value + 1; });
    EXPECT_EQ(read->state().value, 10);
    EXPECT_EQ(snapshots.values.at(QStringLiteral("time:test")), Json(9)) << "a patch is not written";
}

TEST_F(CachedWeekReadsTest, AFailedReadThatMayPassIsReadAgainByItselfWhileWatched)
{
    int loads = 0;
    bool down = true;
    CachedWeekDeps<int> made;
    made.key = QStringLiteral("time:retry");
    made.decode = [](const Json& json) { return json.get<int>(); };
    made.encode = [](const int& value) { return Json(value); };
    made.load = [&]() -> QCoro::Task<int> {
        ++loads;
        if (down)
            throw BackendApiException(503, QStringLiteral("unavailable"), QStringLiteral("Down"));
        co_return 5;
    };
    made.random = [](qint64) { return qint64(0); };
    made.retries = &process.clock();
    CachedWeekNotifier<int> read(std::move(made));
    QObject view;
    QObject::connect(&read, &StateNotifierBase::changed, &view, [] {});
    // Its first read fails.
    ASSERT_TRUE(test::pumpUntil([&] { return read.state().error.has_value(); }));
    EXPECT_FALSE(read.state().value) << "a failure is not a value";
    EXPECT_EQ(loads, 1);
    const int failed = loads;

    down = false;
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs);
    ASSERT_TRUE(test::pumpUntil([&] { return read.state().value.has_value(); })) << "read again without Retry";
    EXPECT_EQ(read.state(), (CachedRead<int>{5, false, std::nullopt}));
    EXPECT_EQ(loads, failed + 1);

    // Unwatched, a failure waits.
    down = true;
    test::waitForTask(read.refetch());
    ASSERT_TRUE(read.state().error);
    QObject::disconnect(&read, nullptr, &view, nullptr);
    const int unwatched = loads;
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return loads > unwatched; }, 300));
}

TEST_F(CachedWeekReadsTest, AnAnswerOlderThanAPatchOrALaterReadDoesNotUndoItOnScreen)
{
    // Each load waits for its own answer, given by the test in any order.
    std::vector<Completer<int>> pending;
    CachedWeekDeps<int> made;
    made.key = QStringLiteral("time:race");
    made.decode = [](const Json& json) { return json.get<int>(); };
    made.encode = [](const int& value) { return Json(value); };
    made.load = [&pending]() -> QCoro::Task<int> {
        pending.emplace_back();
        Completer<int> answer = pending.back();
        co_return co_await answer.task();
    };
    made.random = [](qint64) { return qint64(0); };
    CachedWeekNotifier<int> read(std::move(made));
    // Its first read goes out by itself.
    ASSERT_TRUE(test::pumpUntil([&] { return !pending.empty(); }));
    pending[0].complete(1);
    ASSERT_TRUE(test::pumpUntil([&] { return read.state().value == 1; }));
    settle();
    ASSERT_EQ(pending.size(), 1u);

    // A read goes out; the undo's answer is patched in; the read then answers what the server held before.
    auto stale = read.refetch();
    ASSERT_EQ(pending.size(), 2u);
    read.patch([](const int&) { return 2; });
    pending[1].complete(1);
    ASSERT_TRUE(test::pumpUntil([&] { return pending.size() == 3u; })) << "read once more";
    EXPECT_EQ(read.state().value, 2) << "the patch stays while the answer may predate it";
    pending[2].complete(2);
    test::waitForTask(std::move(stale));
    EXPECT_EQ(read.state(), (CachedRead<int>{2, false, std::nullopt}));

    // Two reads out at once: the earlier one answering last, or failing, changes nothing.
    auto older = read.refetch();
    auto newer = read.refetch();
    ASSERT_EQ(pending.size(), 5u);
    pending[4].complete(4);
    test::waitForTask(std::move(newer));
    EXPECT_EQ(read.state().value, 4);
    pending[3].complete(3);
    test::waitForTask(std::move(older));
    EXPECT_EQ(read.state(), (CachedRead<int>{4, false, std::nullopt}));
    auto failing = read.refetch();
    auto later = read.refetch();
    ASSERT_EQ(pending.size(), 7u);
    pending[6].complete(6);
    pending[5].fail(std::make_exception_ptr(std::runtime_error("offline")));
    test::waitForTask(std::move(later));
    test::waitForTask(std::move(failing));
    EXPECT_EQ(read.state(), (CachedRead<int>{6, false, std::nullopt}));
}

TEST_F(CachedWeekReadsTest, OwnOnlyReadsFollowOwnTimeAndTheOthersEveryChangeButReaderOnlyOnes)
{
    std::vector<int> empty;
    int patchedLoads = 0;
    auto unknown = readOf(&empty, false, &patchedLoads);
    settle();
    unknown->patch([](const int&) { return 5; });
    EXPECT_FALSE(unknown->state().value) << "a patch before any value does nothing";
    unknown.reset();

    std::vector<int> ownAnswers(10, 1);
    std::vector<int> teamAnswers(10, 2);
    int ownLoads = 0;
    int teamLoads = 0;
    auto own = readOf(&ownAnswers, true, &ownLoads);
    auto team = readOf(&teamAnswers, false, &teamLoads);
    settle();
    ASSERT_EQ(ownLoads, 1);
    ASSERT_EQ(teamLoads, 1);

    spaced();
    live.change({QStringLiteral("t1")}, false);
    spaced();
    EXPECT_EQ(ownLoads, 1) << "another person's time";
    EXPECT_EQ(teamLoads, 2);
    live.change({}, false, true);
    spaced();
    EXPECT_EQ(teamLoads, 2) << "a reader-only change";
    live.change({}, true);
    spaced();
    EXPECT_EQ(ownLoads, 2);
}

TEST_F(CachedWeekReadsTest, TheWeekOfEntriesAsksForExactlySevenDaysAndStopsAtARepeatedCursor)
{
    EXPECT_NE(weekReportSnapshotKey({QStringLiteral("acme"), std::nullopt, Instant::fromSeconds(0)}),
              weekReportSnapshotKey({QStringLiteral("acme"), QStringLiteral("ada"), Instant::fromSeconds(0)}));
    EXPECT_TRUE(weekReportSnapshotKey({QStringLiteral("acme"), QStringLiteral("ada"), Instant::fromSeconds(0)})
                    .endsWith(QLatin1String(":ada")));
    EXPECT_TRUE(myWeekSnapshotKey(Instant::fromSeconds(0)).startsWith(QLatin1String("time:mine:")));

    const Instant weekStart = mondayOf(process.clock().now());
    const TimeEntry entry = entryOn(QStringLiteral("e1"), QStringLiteral("t1"), weekStart, weekStart.plusMicros(600'000'000));
    devbackend::ScriptedAnswer looping;
    looping.times = 0;
    looping.body = QByteArray::fromStdString(Json{{"data", Json::array({entry.toJson()})}, {"next_cursor", "c1"}}.dump());
    looping.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/"), looping);
    const std::vector<TimeEntry> read = test::waitForTask(loadMyWeek(&service, weekStart));
    EXPECT_EQ(read.size(), 2u) << "the page that named a cursor already read ends the paging";
    const QList<devbackend::HttpRequest> pages = requests(QStringLiteral("/"), "GET");
    ASSERT_EQ(pages.size(), 2);
    const QUrlQuery query(pages.first().query);
    const std::optional<Instant> since = parseIsoLenient(query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded));
    const std::optional<Instant> until = parseIsoLenient(query.queryItemValue(QStringLiteral("until"), QUrl::FullyDecoded));
    ASSERT_TRUE(since && until);
    EXPECT_EQ(until->micros() - since->micros(), 604'800'000'000LL);

    process.backend()->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service.forTask(QStringLiteral("t1"))).nextCursor, QStringLiteral("c1"))
        << "a task's read stops there too, marked partial";
    EXPECT_EQ(requests(QStringLiteral("/"), "GET").size(), 2);
}

} // namespace
} // namespace tolvik
