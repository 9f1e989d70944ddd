#include "services/sync/prefetch_service.h"
#include "services/sync/sync_cursor_store.h"
#include "services/sync/sync_registry.h"
#include "services/sync_test_support.h"
#include "utils/async/run_with_concurrency.h"
#include "utils/async/semaphore.h"

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

// Scripted refreshes: each records itself and waits for its gate (or not at all).
struct RefreshProbe
{
    int running = 0;
    int maxRunning = 0;
    QStringList fetched;
    bool gated = false;
    QList<Completer<bool>> gates;
    bool answer = true;

    void releaseAll(bool result = true)
    {
        const auto pending = std::exchange(gates, {});
        for (Completer<bool> gate : pending)
            gate.complete(result);
    }
};

QCoro::Task<bool> probedRefresh(std::shared_ptr<RefreshProbe> probe, SyncScope scope)
{
    probe->fetched << scope.toString();
    probe->maxRunning = std::max(probe->maxRunning, ++probe->running);
    bool result = probe->answer;
    if (probe->gated) {
        Completer<bool> gate;
        probe->gates << gate;
        auto wait = gate.task();
        result = co_await std::move(wait);
    }
    --probe->running;
    co_return result;
}

QCoro::Task<void> noHydration()
{
    co_return;
}

QCoro::Task<QList<SyncScope>> listedScopes(QList<SyncScope> scopes)
{
    co_return scopes;
}

QCoro::Task<QList<SyncScope>> failingScopes()
{
    throw std::runtime_error("no teams yet");
    co_return {};
}

DomainSync probedDomain(const char* name, SyncPriority priority, QStringList scopeIds, std::shared_ptr<RefreshProbe> probe)
{
    QList<SyncScope> scopes;
    for (const QString& id : scopeIds)
        scopes << SyncScope{QString::fromLatin1(name), id};
    return DomainSync::refreshing(
        QString::fromLatin1(name), priority, false, [] { return noHydration(); },
        [scopes] { return listedScopes(scopes); },
        [probe](SyncScope scope) { return probedRefresh(probe, std::move(scope)); });
}


class PrefetchTest : public test::SyncTest
{
protected:
    PrefetchService service{registry, status};
    std::shared_ptr<RefreshProbe> probe = std::make_shared<RefreshProbe>();
};

TEST_F(PrefetchTest, AScopeFetchedWithinTheLastMinuteIsSkipped)
{
    const Instant now = clock.now();
    test::waitForTask(SyncCursorStore::write(QStringLiteral("teams"), QStringLiteral("recent"), SyncCursor{std::nullopt, now.plusMillis(-59'000)}));
    test::waitForTask(SyncCursorStore::write(QStringLiteral("teams"), QStringLiteral("due"), SyncCursor{std::nullopt, now.plusMillis(-60'000)}));
    registry.registerDomain(probedDomain("teams", SyncPriority::high, {"recent", "due", "never"}, probe));

    test::waitForTask(service.prefetchAll());
    EXPECT_EQ(probe->fetched, (QStringList{QStringLiteral("teams:due"), QStringLiteral("teams:never")}));
    const auto stamped = test::waitForTask(SyncCursorStore::read(QStringLiteral("teams"), QStringLiteral("due")));
    EXPECT_EQ(stamped->lastSyncedAt, now);
    const QList<Json> events = capturedProperties("offline_prefetch_duration_ms");
    ASSERT_EQ(events.size(), 3);
    for (const Json& event : events)
        EXPECT_EQ(event["success"], true);
    EXPECT_EQ(statusRow(QStringLiteral("teams"))->lastSuccessAt, now.millis());
}

TEST_F(PrefetchTest, NoMoreThanThreeFetchesRunAtOnce)
{
    probe->gated = true;
    registry.registerDomain(probedDomain("chat", SyncPriority::high, {"1", "2", "3", "4", "5", "6"}, probe));
    auto run = service.prefetchAll();
    test::pumpUntilOrFail([&] { return probe->running == 3; });
    probe->releaseAll();
    test::pumpUntilOrFail([&] { return probe->fetched.size() == 6 && probe->running == 3; });
    probe->releaseAll();
    test::waitForTask(std::move(run));
    EXPECT_EQ(probe->maxRunning, 3);

    // The limit holds across runs too: scope runs started by hand share the same permits.
    auto other = std::make_shared<RefreshProbe>();
    other->gated = true;
    const DomainSync domain = probedDomain("documents", SyncPriority::normal, {}, other);
    auto token = std::make_shared<SyncCancelToken>();
    std::vector<QCoro::Task<void>> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(service.prefetchScope(domain, SyncScope{QStringLiteral("documents"), QString::number(i)}, token));
    test::pumpUntilOrFail([&] { return other->running == 3; });
    other->releaseAll();
    test::pumpUntilOrFail([&] { return other->fetched.size() == 5 && other->running == 2; });
    other->releaseAll();
    for (auto& scopeRun : runs)
        test::waitForTask(std::move(scopeRun));
    EXPECT_EQ(other->maxRunning, 3);
}

// A session's service goes with its session while its run waits on a fetch: the fetch finishes,
// nothing more starts, and the run ends without the service. The cursors and status rows are the
// process's: the ended run stamps neither, so the next account's run is not skipped as fresh.
TEST_F(PrefetchTest, ARunOutlivingItsServiceFinishesItsFetchAndStartsNoMore)
{
    probe->gated = true;
    auto later = std::make_shared<RefreshProbe>();
    registry.registerDomain(probedDomain("chat", SyncPriority::high, {"global"}, probe));
    registry.registerDomain(probedDomain("contact", SyncPriority::low, {"global"}, later));

    auto ended = std::make_unique<PrefetchService>(registry, status);
    auto run = ended->prefetchAll();
    test::pumpUntilOrFail([&] { return probe->running == 1; });
    ended.reset();
    probe->releaseAll();
    test::waitForTask(std::move(run));
    EXPECT_EQ(probe->fetched, QStringList{QStringLiteral("chat:global")});
    EXPECT_TRUE(later->fetched.isEmpty());
    EXPECT_FALSE(test::waitForTask(SyncCursorStore::read(QStringLiteral("chat"), QStringLiteral("global"))));
    const std::optional<test::SyncStatusRow> row = statusRow(QStringLiteral("chat"));
    EXPECT_FALSE(row && row->lastSuccessAt) << "the ended run marked its domain synced";

    // The next service's run fetches the scope again.
    probe->gated = false;
    test::waitForTask(service.prefetchAll());
    EXPECT_EQ(probe->fetched.size(), 2);
}

TEST_F(PrefetchTest, ANewerRunCancelsTheOlderOneAndSharesItsScopeRun)
{
    // Refreshes that report failure store no cursor, so only sharing (not
    // freshness) can keep a scope from being fetched twice.
    probe->gated = true;
    auto later = std::make_shared<RefreshProbe>();
    later->answer = false;
    registry.registerDomain(probedDomain("chat", SyncPriority::high, {"global"}, probe));
    registry.registerDomain(probedDomain("contact", SyncPriority::low, {"global"}, later));

    auto first = service.prefetchAll();
    test::pumpUntilOrFail([&] { return probe->running == 1; });
    auto second = service.prefetchAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(service.inFlight(), 1);
    probe->releaseAll(false);
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    EXPECT_EQ(probe->fetched, QStringList{QStringLiteral("chat:global")});
    EXPECT_EQ(later->fetched, QStringList{QStringLiteral("contact:global")});
}

TEST_F(PrefetchTest, SignOutStopsTheRunBeforeItsNextDomain)
{
    probe->gated = true;
    auto later = std::make_shared<RefreshProbe>();
    registry.registerDomain(probedDomain("chat", SyncPriority::high, {"global"}, probe));
    registry.registerDomain(probedDomain("contact", SyncPriority::low, {"global"}, later));
    auto run = service.prefetchAll();
    test::pumpUntilOrFail([&] { return probe->running == 1; });
    service.resetForSignOut();
    probe->releaseAll();
    test::waitForTask(std::move(run));
    EXPECT_TRUE(later->fetched.isEmpty());
    const QList<Json> events = capturedProperties("offline_prefetch_duration_ms");
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first()["success"], false);
}

TEST_F(PrefetchTest, FailuresBecomeStatusRowsAndLaterDomainsStillRun)
{
    DomainSync broken = probedDomain("chat", SyncPriority::high, {}, probe);
    broken.listScopes = [] { return failingScopes(); };
    registry.registerDomain(broken);
    auto refused = std::make_shared<RefreshProbe>();
    refused->answer = false;
    registry.registerDomain(probedDomain("teams", SyncPriority::normal, {"global"}, refused));
    registry.registerDomain(probedDomain("contact", SyncPriority::low, {"global"}, probe));

    test::waitForTask(service.prefetchAll());
    EXPECT_EQ(statusRow(QStringLiteral("chat"))->lastError, QStringLiteral("listScopes failed: no teams yet"));
    EXPECT_EQ(probe->fetched, QStringList{QStringLiteral("contact:global")});

    // A refresh that reports no success is a failure: status, telemetry, and no cursor.
    const auto teams = statusRow(QStringLiteral("teams"));
    EXPECT_EQ(teams->lastError, QStringLiteral("refresh of \"teams\" reported no success"));
    EXPECT_FALSE(teams->lastSuccessAt.has_value());
    EXPECT_EQ(teams->isSyncing, 0);
    EXPECT_FALSE(test::waitForTask(SyncCursorStore::read(QStringLiteral("teams"), QStringLiteral("global"))).has_value());
    QMap<QString, bool> success;
    for (const Json& event : capturedProperties("offline_prefetch_duration_ms"))
        success.insert(event["domain"].get<QString>(), event["success"].get<bool>());
    EXPECT_EQ(success, (QMap<QString, bool>{{QStringLiteral("teams"), false}, {QStringLiteral("contact"), true}}));

    // The next run tries it again.
    refused->answer = true;
    test::waitForTask(service.prefetchAll());
    EXPECT_EQ(refused->fetched.size(), 2);
    EXPECT_FALSE(statusRow(QStringLiteral("teams"))->lastError.has_value());
}

TEST(SyncSemaphore, WaitersAreServedInOrderAsPermitsReturn)
{
    Semaphore semaphore(3);
    QList<int> through;
    std::vector<QCoro::Task<void>> waits;
    for (int i = 0; i < 5; ++i) {
        waits.push_back([](Semaphore& s, QList<int>& log, int id) -> QCoro::Task<void> {
            co_await s.acquire();
            log << id;
        }(semaphore, through, i));
    }
    EXPECT_EQ(through, (QList<int>{0, 1, 2}));
    EXPECT_EQ(semaphore.waiting(), 2);
    semaphore.release();
    EXPECT_EQ(through, (QList<int>{0, 1, 2, 3}));
    semaphore.release();
    semaphore.release();
    EXPECT_EQ(through, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(semaphore.available(), 1);
    for (auto& wait : waits)
        test::waitForTask(std::move(wait));
}

TEST(SyncRunWithConcurrency, AFailingJobFailsTheCallOnlyAfterAllFinished)
{
    test::FakeClock clock;
    QList<int> finished;
    auto job = [&finished](int id) -> QCoro::Task<void> {
        co_await test::fakeDelay(id * 100);
        finished << id;
        if (id == 1)
            throw std::runtime_error("job 1 failed");
    };
    auto run = runWithConcurrency(QList<int>{1, 2, 3, 4}, job);
    bool failed = false;
    auto driver = [](QCoro::Task<void> task, bool& failedFlag) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::runtime_error&) {
            failedFlag = true;
        }
    }(std::move(run), failed);
    clock.advanceMs(400);
    EXPECT_EQ(finished, (QList<int>{1, 2, 3}));
    EXPECT_FALSE(failed);
    clock.advanceMs(400);
    test::waitForTask(std::move(driver));
    EXPECT_EQ(finished, (QList<int>{1, 2, 3, 4}));
    EXPECT_TRUE(failed);
    EXPECT_NO_THROW(test::waitForTask(runWithConcurrency(QList<int>{}, job)));
}

} // namespace
} // namespace tolvik
