#include "providers/time_tracking/time_tracking_store_fixture.h"

#include "database/wallet/currency_cache_helper.h"
#include "services/backend/backend_api_exception.h"
#include "providers/session/account_session_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"

namespace tolvik {
namespace {

using test::TimeStoreTest;

bool storeHoldsPending(const Json& value)
{
    const std::string text = value.dump();
    return text.find("pending:") != std::string::npos;
}

TEST_F(TimeStoreTest, TimeChangesRereadOnlyWhatTheyConcern)
{
    auto store = settledStore();
    EXPECT_EQ(sent(QStringLiteral("/running")), 1) << "the first catch-up reads the live lists";
    EXPECT_EQ(store->open(QStringLiteral("t1")), 1);
    EXPECT_EQ(store->open(QStringLiteral("t1")), 2);
    store->close(QStringLiteral("t1"));
    EXPECT_TRUE(store->isWatched(QStringLiteral("t1"))) << "two opens and one close keep the task watched";
    store->close(QStringLiteral("t9"));
    EXPECT_FALSE(store->isWatched(QStringLiteral("t9"))) << "a close without an open leaves nothing behind";
    process.backend()->clearRequestLog();

    spaced();
    live.change({QStringLiteral("t2")}, false);
    spaced();
    EXPECT_TRUE(process.backend()->requestLog().isEmpty()) << "someone else's time on an unwatched task";

    live.change({}, true);
    spaced();
    EXPECT_EQ(sent(QStringLiteral("/running")), 1) << "own time refetches the live lists";
    EXPECT_EQ(sent(QStringLiteral("/"), "GET"), 0);

    live.change({QStringLiteral("t1"), QStringLiteral("t2")}, false);
    spaced();
    EXPECT_EQ(sent(QStringLiteral("/running")), 1);
    ASSERT_EQ(sent(QStringLiteral("/"), "GET"), 1) << "only the watched task is reread";
    EXPECT_TRUE(requests(QStringLiteral("/"), "GET").first().query.contains("task_id=t1"));
    EXPECT_EQ(sent(QStringLiteral("/earnings")), 1);

    ASSERT_FALSE(live.openings.empty());
    process.backend()->clearRequestLog();
    live.openings.front()();
    spaced();
    EXPECT_EQ(sent(QStringLiteral("/running")), 1) << "a reconnect rereads the live lists";
    EXPECT_EQ(sent(QStringLiteral("/"), "GET"), 1) << "and every watched task";
}

TEST_F(TimeStoreTest, TheRunningSnapshotShowsFirstAndNeverHoldsPendingEntries)
{
    const Instant start = minutesAgo(5);
    const Json running = Json::array({test::TimeStoreTest::entryOn(QStringLiteral("r1"), QStringLiteral("t1"), start).toJson(),
                                      Json("not an entry")});
    snapshots.values[QString::fromLatin1(TimeTrackingNotifier::kRunningKey)] = running;
    devbackend::ScriptedAnswer slow;
    slow.delayMs = 60'000;
    slow.body = R"({"data":[],"paused":[],"tracking":[]})";
    slow.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/running"), slow);
    TimeTrackingNotifier store(deps());
    ASSERT_TRUE(test::pumpUntilSent([&] { return sent(QStringLiteral("/running")) == 1; }));
    ASSERT_EQ(store.state().running.size(), 1u) << "a bare array is the running list alone, items not objects skipped";
    EXPECT_EQ(store.state().running.front().id, QStringLiteral("r1"));
    EXPECT_TRUE(store.state().paused.empty());
    process.clock().advanceMs(60'000);
    settle();
    EXPECT_TRUE(store.state().running.empty()) << "the server's answer replaces the snapshot";

    // A timer in flight and a logged block in flight are both local: neither reaches a snapshot.
    devbackend::ScriptedAnswer held = slow;
    held.body = R"({"data":[]})";
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/start"), held);
    auto starting = store.start(QStringLiteral("t1"), team);
    auto logging = store.log(minutesAgo(30), minutesAgo(0), QStringLiteral("t1"), team, std::nullopt, QStringLiteral("k1"));
    ASSERT_TRUE(test::pumpUntilSent([&] { return sent(QStringLiteral("/start")) == 1; }));
    test::drainEvents();
    ASSERT_EQ(store.state().running.size(), 1u);
    EXPECT_TRUE(store.state().running.front().id.startsWith(QLatin1String("pending:")));
    process.clock().advanceMs(60'000);
    test::waitForTask(std::move(starting));
    (void)test::waitForTask(std::move(logging));
    settle();
    for (const auto& [key, value] : snapshots.values)
        EXPECT_FALSE(storeHoldsPending(value)) << key.toStdString();
    EXPECT_TRUE(snapshots.values.contains(TimeTrackingNotifier::taskKey(QStringLiteral("t1"))));
}

// A start shown as running is kept before its request goes. The store gone with no answer (a
// crash): the next one shows the timer and sends the start again unless the server already runs
// it, and the server holds one running entry whether the first request had landed there or not.
TEST_F(TimeStoreTest, AStartShownAsRunningSurvivesACrashAndIsSentOnce)
{
    struct Case
    {
        const char* name;
        const char* task;
        bool landed;
    };
    const Case cases[] = {
        {"the request never started the timer", "t-lost", false},
        {"the timer started but the answer was lost", "t-landed", true},
    };
    const QString startingKey = QString::fromLatin1(TimeTrackingNotifier::kStartingKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString task = QString::fromLatin1(c.task);
        process.backend()->clearRequestLog();
        // The first start is held unanswered, and starts nothing at the server.
        devbackend::ScriptedAnswer held;
        held.delayMs = 60'000;
        held.body = R"({"data":[]})";
        held.headers = {{"Content-Type", "application/json"}};
        held.times = 1;
        process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/start"), held);
        std::optional<QCoro::Task<void>> starting;
        {
            auto crashed = settledStore();
            starting.emplace(crashed->start(task, team));
            ASSERT_TRUE(test::pumpUntilSent([&] { return sent(QStringLiteral("/start")) == 1; }));
            ASSERT_TRUE(crashed->state().runningFor(task));
            EXPECT_NE(snapshots.values[startingKey].dump().find(c.task), std::string::npos)
                << "the start was kept before its request went";
        }
        process.clock().advanceMs(60'000);
        test::waitForTask(std::move(*starting));
        if (c.landed)
            (void)test::waitForTask(service.start({task}, team, false));

        auto next = std::make_unique<TimeTrackingNotifier>(deps());
        ASSERT_TRUE(test::pumpUntil([&] { return next->state().runningFor(task).has_value(); }))
            << "the timer shown as running before the crash is not shown";
        settle();
        // One start held, and one at the server when it landed; then the store's own, if any.
        const qsizetype before = c.landed ? 2 : 1;
        EXPECT_EQ(sent(QStringLiteral("/start")) - before, c.landed ? 0 : 1) << "sent again once, and only when lost";
        const RunningEntries server = test::waitForTask(service.running());
        EXPECT_EQ(std::count_if(server.running.begin(), server.running.end(),
                                [&](const TimeEntry& entry) { return entry.covers(task); }),
                  1);
        ASSERT_TRUE(next->state().runningFor(task));
        EXPECT_FALSE(next->state().runningFor(task)->id.startsWith(QLatin1String("pending:")));
        EXPECT_FALSE(next->state().busyTasks.contains(task));
        EXPECT_EQ(snapshots.values[startingKey], Json::array()) << "the answered start is no longer kept";

        // The start after that sends nothing more.
        next.reset();
        auto third = settledStore();
        EXPECT_EQ(sent(QStringLiteral("/start")), 2);
        EXPECT_TRUE(third->state().runningFor(task));
    }
}

// A recovered start the server could not take (a 5xx) stays shown and kept and goes again at
// the next reread; one it refuses (a 4xx) is shown and kept no more.
TEST_F(TimeStoreTest, ARecoveredStartWaitsOutAFailureAndGoesWhenRefused)
{
    const QString startingKey = QString::fromLatin1(TimeTrackingNotifier::kStartingKey);
    const auto keep = [&](const char* task) {
        snapshots.values[startingKey] =
            Json::array({Json{{"task_id", task}, {"team_id", team}, {"started_at", minutesAgo(1).micros()}}});
    };
    const auto kept = [&](const char* task) { return snapshots.values[startingKey].dump().find(task) != std::string::npos; };

    keep("t1");
    refuse("POST", QStringLiteral("/start"));
    auto store = settledStore();
    EXPECT_EQ(sent(QStringLiteral("/start")), 1);
    ASSERT_TRUE(store->state().runningFor(QStringLiteral("t1")));
    EXPECT_TRUE(kept("t1"));
    for (const auto& run : live.openings)
        run();
    spaced();
    EXPECT_EQ(sent(QStringLiteral("/start")), 2) << "sent again at the reread";
    ASSERT_TRUE(store->state().runningFor(QStringLiteral("t1")));
    EXPECT_FALSE(store->state().runningFor(QStringLiteral("t1"))->id.startsWith(QLatin1String("pending:")));
    EXPECT_FALSE(kept("t1"));
    store.reset();

    keep("t2");
    devbackend::ScriptedAnswer refused;
    refused.status = 422;
    refused.body = R"({"error":{"code":"invalid","message":"No such task"}})";
    refused.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/start"), refused);
    auto again = settledStore();
    EXPECT_FALSE(again->state().runningFor(QStringLiteral("t2")));
    EXPECT_FALSE(again->state().busyTasks.contains(QStringLiteral("t2")));
    EXPECT_FALSE(kept("t2"));
    again.reset();

    // The read that would say whether it had landed is refused: it cannot decide, and the start goes.
    keep("t3");
    devbackend::ScriptedAnswer unread;
    unread.status = 400;
    unread.body = R"({"error":{"code":"invalid","message":"Bad range"}})";
    unread.headers = {{"Content-Type", "application/json"}};
    unread.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/"), unread);
    process.backend()->clearRequestLog();
    auto third = settledStore();
    EXPECT_EQ(sent(QStringLiteral("/start")), 1);
    ASSERT_TRUE(third->state().runningFor(QStringLiteral("t3")));
    EXPECT_FALSE(third->state().runningFor(QStringLiteral("t3"))->id.startsWith(QLatin1String("pending:")));
    EXPECT_FALSE(kept("t3"));
}

TEST_F(TimeStoreTest, ALiveReadAnsweredAfterAPauseLandedDoesNotBringTheTimerBack)
{
    auto store = settledStore();
    test::waitForTask(store->start(QStringLiteral("t1"), team));
    ASSERT_TRUE(store->state().runningFor(QStringLiteral("t1")));
    const TimeEntry runningNow = *store->state().runningFor(QStringLiteral("t1"));
    process.clock().advanceMs(2 * 60'000);

    // A read of the live lists goes out while the timer runs, and is answered only after the
    // pause has landed, with what the server held when it was asked.
    devbackend::ScriptedAnswer old;
    old.delayMs = 30'000;
    old.body = QByteArray::fromStdString(Json{{"data", Json::array({runningNow.toJson()})}, {"paused", Json::array()},
                                              {"tracking", Json::array()}}
                                             .dump());
    old.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/running"), old);
    auto reading = store->refreshRunning();
    ASSERT_TRUE(test::pumpUntilSent([&] { return sent(QStringLiteral("/running")) >= 1; }));
    test::waitForTask(store->pause(QStringLiteral("t1")));
    ASSERT_FALSE(store->state().runningFor(QStringLiteral("t1")));
    process.clock().advanceMs(30'000);
    test::waitForTask(std::move(reading));
    settle();

    EXPECT_FALSE(store->state().runningFor(QStringLiteral("t1"))) << "the old answer brought the paused timer back";
    ASSERT_EQ(store->state().paused.size(), 1u);
    EXPECT_EQ(store->state().paused.front().id, runningNow.id);
    // And a start now goes to the server instead of finding the timer already running.
    process.backend()->clearRequestLog();
    test::waitForTask(store->start(QStringLiteral("t1"), team));
    EXPECT_EQ(sent(QStringLiteral("/start")), 1);
}

TEST_F(TimeStoreTest, AFailedTaskReadKeepsTheSnapshotAndSaysSoUntilAGoodRead)
{
    const TimeEntry cached = entryOn(QStringLiteral("c1"), QStringLiteral("t1"), minutesAgo(90), minutesAgo(60));
    snapshots.values[TimeTrackingNotifier::taskKey(QStringLiteral("t1"))] =
        Json{{"entries", Json::array({cached.toJson()})}, {"partial", true}};
    auto store = settledStore();
    refuse("GET", QStringLiteral("/"));
    test::waitForTask(store->loadTask(QStringLiteral("t1")));
    const TimeTrackingState& failed = store->state();
    ASSERT_EQ(failed.entriesByTask.at(QStringLiteral("t1")).size(), 1);
    EXPECT_EQ(failed.entriesByTask.at(QStringLiteral("t1")).front().id, QStringLiteral("c1"));
    EXPECT_TRUE(failed.partialTasks.contains(QStringLiteral("t1")));
    EXPECT_FALSE(failed.loadingTasks.contains(QStringLiteral("t1")));
    EXPECT_TRUE(failed.taskReadErrors.contains(QStringLiteral("t1"))) << "a failed read is told apart from an empty task";

    test::waitForTask(store->loadTask(QStringLiteral("t1")));
    EXPECT_FALSE(store->state().taskReadErrors.contains(QStringLiteral("t1")));
    EXPECT_TRUE(store->state().entriesByTask.at(QStringLiteral("t1")).empty()) << "the server has nothing for it";
    EXPECT_FALSE(store->state().partialTasks.contains(QStringLiteral("t1")));

    refuse("GET", QStringLiteral("/running"));
    test::waitForTask(store->refreshRunning());
    EXPECT_TRUE(store->state().liveReadError);
    test::waitForTask(store->refreshRunning());
    EXPECT_FALSE(store->state().liveReadError);
}

TEST_F(TimeStoreTest, StartResumesAPauseUnderADayOldAndStartsAfreshAfter)
{
    for (const qint64 hours : {23, 25}) {
        SCOPED_TRACE(hours);
        const QString task = QStringLiteral("t%1").arg(hours);
        auto store = settledStore();
        // Ten minutes of work, with five worked before, paused `hours` ago.
        TimeEntry paused = entryOn(QStringLiteral("p1"), task, minutesAgo(hours * 60 + 10), minutesAgo(hours * 60));
        paused.endReason = QStringLiteral("pause");
        paused.paused = true;
        paused.runWorkedSeconds = 300;
        store->showLive(RunningEntries{{}, {paused}, {}});

        auto starting = store->start(task, team);
        const TimeTrackingState shown = store->state();
        ASSERT_EQ(shown.running.size(), 1u);
        EXPECT_TRUE(shown.busyTasks.contains(task));
        if (hours == 23) {
            EXPECT_EQ(shown.running.front().resumedFromId, QStringLiteral("p1"));
            EXPECT_EQ(shown.running.front().runWorkedSeconds, 300 + 600);
            EXPECT_TRUE(shown.paused.empty()) << "the pause leaves at once";
        } else {
            EXPECT_FALSE(shown.running.front().resumedFromId);
            EXPECT_FALSE(shown.running.front().runWorkedSeconds);
            EXPECT_EQ(shown.paused.size(), 1u) << "an older pause cannot resume";
        }
        test::waitForTask(std::move(starting));
        EXPECT_FALSE(store->state().busyTasks.contains(task));
        ASSERT_EQ(store->state().running.size(), 1u);
        EXPECT_FALSE(store->state().running.front().id.startsWith(QLatin1String("pending:"))) << "the server's entry settles it";
        EXPECT_EQ(snapshots.values.at(QString::fromLatin1(TimeTrackingNotifier::kRunningKey))["running"].size(), 1u);
        (void)test::waitForTask(store->stop(task));
        settle();
    }
}

TEST_F(TimeStoreTest, ASecondCommandWhileOneIsInFlightSendsNothing)
{
    auto store = settledStore();
    devbackend::ScriptedAnswer slow;
    slow.delayMs = 5'000;
    slow.body = R"({"data":[]})";
    slow.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/start"), slow);
    auto first = store->start(QStringLiteral("t1"), team);
    ASSERT_TRUE(test::pumpUntil([&] { return sent(QStringLiteral("/start")) == 1; }));
    test::waitForTask(store->start(QStringLiteral("t1"), team));
    const StopResult stopped = test::waitForTask(store->stop(QStringLiteral("t1")));
    EXPECT_FALSE(stopped.discarded);
    EXPECT_FALSE(stopped.entry);
    EXPECT_EQ(sent(QStringLiteral("/start")), 1);
    EXPECT_EQ(sent(QStringLiteral("/stop")), 0);
    process.clock().advanceMs(5'000);
    test::waitForTask(std::move(first));
    EXPECT_TRUE(store->state().busyTasks.isEmpty());
}

TEST_F(TimeStoreTest, AFailedSwitchToManualPutsBothEntriesBackAndPendingIdsCountOn)
{
    auto store = settledStore();
    TimeEntry candidate = entryOn(QStringLiteral("cand"), QStringLiteral("t1"), minutesAgo(20));
    candidate.mode = QStringLiteral("candidate");
    TimeEntry activity = entryOn(QStringLiteral("act"), QStringLiteral("t1"), minutesAgo(20));
    activity.source = QStringLiteral("activity");
    TimeEntry elsewhere = entryOn(QStringLiteral("other"), QStringLiteral("t2"), minutesAgo(3));
    store->showLive(RunningEntries{{candidate}, {}, {activity}});

    refuse("POST", QStringLiteral("/start"), 2);
    auto switching = store->switchToManual(QStringLiteral("t1"), std::nullopt);
    ASSERT_EQ(store->state().running.size(), 1u);
    EXPECT_EQ(store->state().running.front().id, QStringLiteral("pending:0"));
    EXPECT_EQ(store->state().running.front().mode, QStringLiteral("held"));
    EXPECT_EQ(store->state().running.front().runWorkedSeconds, 20 * 60) << "the tracker's clock carries over";
    EXPECT_TRUE(store->state().tracking.empty());
    // Another operation changes the lists meanwhile: the rollback keeps its change.
    TimeTrackingState meanwhile = store->state();
    RunningEntries lists{meanwhile.running, meanwhile.paused, meanwhile.tracking};
    lists.running.push_back(elsewhere);
    store->showLive(lists);
    EXPECT_THROW(test::waitForTask(std::move(switching)), BackendApiException);
    const TimeTrackingState after = store->state();
    ASSERT_EQ(after.running.size(), 2u);
    EXPECT_EQ(after.running[0].id, QStringLiteral("other"));
    EXPECT_EQ(after.running[1], candidate);
    ASSERT_EQ(after.tracking.size(), 1u);
    EXPECT_EQ(after.tracking.front(), activity);
    EXPECT_TRUE(after.busyTasks.isEmpty());

    auto starting = store->start(QStringLiteral("t3"), team);
    EXPECT_EQ(store->state().running.back().id, QStringLiteral("pending:1"));
    EXPECT_THROW(test::waitForTask(std::move(starting)), BackendApiException);
    auto logging = store->log(minutesAgo(10), minutesAgo(0), QStringLiteral("t3"), team, std::nullopt, QStringLiteral("k"));
    EXPECT_EQ(store->state().entriesByTask.at(QStringLiteral("t3")).front().id, QStringLiteral("pending:2"));
    (void)test::waitForTask(std::move(logging));
}

TEST_F(TimeStoreTest, LiveClocksShowOneClockATaskInItsWorkspace)
{
    TimeEntry timer = entryOn(QStringLiteral("timer"), QStringLiteral("t1"), minutesAgo(5));
    TimeEntry trackedOnTimer = entryOn(QStringLiteral("a1"), QStringLiteral("t1"), minutesAgo(5));
    trackedOnTimer.source = QStringLiteral("activity");
    TimeEntry agent = entryOn(QStringLiteral("g2"), QStringLiteral("t2"), minutesAgo(5));
    agent.source = QStringLiteral("agent");
    TimeEntry tracked = entryOn(QStringLiteral("a2"), QStringLiteral("t2"), minutesAgo(5));
    tracked.source = QStringLiteral("activity");
    TimeEntry unsorted = tracked;
    unsorted.id = QStringLiteral("u");
    unsorted.allocations.clear();
    const std::vector<TimeEntry> clocks = liveClocks({timer}, {agent, trackedOnTimer, unsorted, tracked});
    ASSERT_EQ(clocks.size(), 2u);
    EXPECT_EQ(clocks[0].id, QStringLiteral("timer"));
    EXPECT_EQ(clocks[1].id, QStringLiteral("a2")) << "the tracker wins over the agent";

    TimeTrackingState state;
    state.tracking = {agent, tracked};
    EXPECT_EQ(state.trackingFor(QStringLiteral("t2"))->id, QStringLiteral("a2"));
    EXPECT_TRUE(state.isLive(QStringLiteral("t2")));

    TimeEntry personal = timer;
    personal.teamId = QStringLiteral("home");
    TimeEntry shared = timer;
    shared.teamId = QStringLiteral("acme");
    EXPECT_TRUE(entryInWorkspace(timer, QStringLiteral("personal"), QStringLiteral("home")));
    EXPECT_TRUE(entryInWorkspace(personal, QStringLiteral("personal"), QStringLiteral("home")));
    EXPECT_FALSE(entryInWorkspace(personal, QStringLiteral("home"), QStringLiteral("home")));
    EXPECT_TRUE(entryInWorkspace(shared, QStringLiteral("acme"), QStringLiteral("home")));
    EXPECT_FALSE(entryInWorkspace(shared, QStringLiteral("personal"), QStringLiteral("home")));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// The window's store follows the signed-in account: another user's store starts from that
// user's snapshot, shown before the first answer, and never from the last user's lists.
TEST(TimeTrackingProviderTest, AnotherAccountStartsFromItsOwnSnapshot)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bo(process, process.account(QStringLiteral("bo@example.com")));
    test::TestWindow window(process);
    // The user id as the window's session has it (the test window keeps no sign-in state).
    StateContainer scope(window.state(), {walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                                              AccountSession* session = watch.watch(accountSessionProvider);
                                              return session ? std::optional<QString>(session->userId()) : std::nullopt;
                                          }),
                                          timeTrackingProvider.inScope()});
    window.signIn(ada);
    TimeTrackingNotifier* first = &scope.read(timeTrackingProvider);
    EXPECT_EQ(first->userId(), ada.account().userId);
    test::waitForTask(first->start(QStringLiteral("ada-task"), std::nullopt));
    ASSERT_EQ(first->state().running.size(), 1u);

    devbackend::ScriptedAnswer slow;
    slow.delayMs = 60'000;
    slow.times = 0;
    slow.body = R"({"data":[],"paused":[],"tracking":[]})";
    slow.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/running"), slow);
    window.signOut();
    test::drainEvents();
    EXPECT_FALSE(scope.read(timeTrackingProvider).userId()) << "signed out: the store is made anew for nobody";
    EXPECT_TRUE(scope.read(timeTrackingProvider).state().running.empty());
    AccountSession& session = window.signIn(bo);
    TimeEntry bos;
    bos.id = QStringLiteral("bo-1");
    bos.startedAt = process.clock().now();
    bos.allocations.push_back(TimeAllocation{QStringLiteral("bo-task"), 0, std::nullopt, std::nullopt});
    test::waitForTask(CurrencyCacheHelper::of(session).save(QString::fromLatin1(TimeTrackingNotifier::kRunningKey),
                                                            Json{{"running", Json::array({bos.toJson()})}}));
    test::drainEvents();
    scope.invalidate(timeTrackingProvider);
    TimeTrackingNotifier& second = scope.read(timeTrackingProvider);
    EXPECT_EQ(second.userId(), bo.account().userId);
    EXPECT_TRUE(second.state().running.empty()) << "nothing of Ada's";
    ASSERT_TRUE(test::pumpUntil([&] { return !second.state().running.empty(); }));
    EXPECT_EQ(second.state().running.front().id, QStringLiteral("bo-1")) << "Bo's snapshot before any answer";
    EXPECT_FALSE(second.state().isLive(QStringLiteral("ada-task")));
    process.clock().advanceMs(60'000);
    (void)test::settleRequests([] { test::drainEvents(); });
    window.signOut();
}


// A store that goes (its account signing out) while its first snapshot read waits reads nothing
// more through what it was given: the cache may be gone with it.
TEST_F(TimeStoreTest, AStoreGoneWhileItsSnapshotReadWaitedReadsNoMore)
{
    class CountingSnapshots final : public SnapshotCache
    {
    public:
        QCoro::Task<std::optional<Json>> read(QString) override
        {
            ++reads;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            co_return std::nullopt;
        }
        QCoro::Task<void> save(QString, Json) override { co_return; }
        int reads = 0;
    };
    CountingSnapshots counted;
    TimeTrackingDeps made = deps();
    made.cache = &counted;
    auto store = std::make_unique<TimeTrackingNotifier>(made);
    ASSERT_EQ(counted.reads, 1);
    store.reset();
    settle();
    EXPECT_EQ(counted.reads, 1);
}

} // namespace
} // namespace tolvik
