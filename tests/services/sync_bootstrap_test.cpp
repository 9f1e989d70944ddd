#include "services/sync/offline_bootstrap_service.h"
#include "services/sync/sync_registry.h"
#include "services/sync_test_support.h"

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr qint64 kHydrateNeverEnds = -1;

struct HydrationProbe
{
    int started = 0;
    int finished = 0;
    // Kept so a never-ending hydration stays pending instead of breaking.
    QList<Completer<void>> stuck;
};

QCoro::Task<void> probeHydration(std::shared_ptr<HydrationProbe> probe, qint64 ms)
{
    ++probe->started;
    if (ms == kHydrateNeverEnds) {
        Completer<void> never;
        probe->stuck << never;
        auto wait = never.task();
        co_await std::move(wait);
    } else {
        co_await test::fakeDelay(ms);
    }
    ++probe->finished;
}

DomainSync hydratingDomain(const char* name, bool blocking, std::shared_ptr<HydrationProbe> probe, qint64 ms)
{
    DomainSync domain;
    domain.name = QString::fromLatin1(name);
    domain.blocking = blocking;
    domain.hydrate = [probe, ms] { return probeHydration(probe, ms); };
    return domain;
}

QCoro::Task<void> failingHydration()
{
    co_await test::fakeDelay(10);
    throw std::runtime_error("cache unreadable");
}


class OfflineBootstrapTest : public test::SyncTest
{
protected:
    // Runs the bootstrap over blocking domains taking `durations`, advancing
    // fake time in 100 ms steps once every hydration has started. After each
    // step it lets the status writes of the hydrations due by then land, so
    // fake time never runs ahead of them. Answers the fake milliseconds until
    // the ready mark.
    qint64 bootstrapUntilReady()
    {
        const Instant start = clock.now();
        std::optional<Instant> readyAt;
        const auto connection = QObject::connect(&AppReadyGate::instance(), &AppReadyGate::bootstrapCompleted,
                                                 [&] { readyAt = clock.now(); });
        OfflineBootstrapService service(registry, status);
        auto run = service.bootstrap();
        test::pumpUntilOrFail([&] { return probe->started == durations.size(); });
        for (int step = 0; step < 60 && !readyAt; ++step) {
            clock.advanceMs(100);
            const qint64 elapsed = clock.now().millisSince(start);
            int due = 0;
            for (qint64 ms : durations)
                due += (ms != kHydrateNeverEnds && ms <= elapsed) || elapsed >= OfflineBootstrapService::kHydrateTimeoutMs;
            test::pumpUntilOrFail([&] { return analytics.captured(QStringLiteral("offline_domain_hydration_duration_ms")).size() >= due; });
            if (due == durations.size())
                test::pumpUntilOrFail([&] { return readyAt.has_value(); });
        }
        test::waitForTask(std::move(run));
        QObject::disconnect(connection);
        return readyAt ? readyAt->millisSince(start) : -1;
    }

    std::shared_ptr<HydrationProbe> probe = std::make_shared<HydrationProbe>();
    QList<qint64> durations;
};

TEST_F(OfflineBootstrapTest, BlockingHydrationsAreCutAt3sAndTheReadyMarkFollowsTheSlowestOne)
{
    struct Case
    {
        const char* what;
        QList<qint64> blockingMs;
        qint64 readyAfterMs;
        QList<bool> timedOut;
    };
    const QList<Case> cases = {
        {"one never ends, one takes 2.5 s", {kHydrateNeverEnds, 2500}, 3000, {true, false}},
        {"two take 4 s", {4000, 4000}, 3000, {true, true}},
        {"two take 2.5 s", {2500, 2500}, 2500, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry.clearForTesting();
        AppReadyGate::instance().resetForTesting();
        analytics.clear();
        probe = std::make_shared<HydrationProbe>();
        durations = c.blockingMs;
        SqliteDb* db = test::waitForTask(AppCacheDatabase::instance().database());
        test::waitForTask(db->execute(QStringLiteral("DELETE FROM sync_status")));
        const char* names[] = {"chat", "teams"};
        for (int i = 0; i < c.blockingMs.size(); ++i)
            registry.registerDomain(hydratingDomain(names[i], true, probe, c.blockingMs.at(i)));

        EXPECT_EQ(bootstrapUntilReady(), c.readyAfterMs);
        EXPECT_TRUE(AppReadyGate::instance().isBootstrapComplete());
        for (int i = 0; i < c.blockingMs.size(); ++i) {
            const auto row = statusRow(QString::fromLatin1(names[i]));
            ASSERT_TRUE(row.has_value());
            if (c.timedOut.at(i)) {
                EXPECT_EQ(row->lastError, QStringLiteral("hydration timed out"));
                EXPECT_FALSE(row->lastSuccessAt.has_value());
            } else {
                EXPECT_FALSE(row->lastError.has_value());
                EXPECT_TRUE(row->lastSuccessAt.has_value());
            }
        }
        const QList<Json> bootstrapEvents = capturedProperties("offline_bootstrap_duration_ms");
        ASSERT_EQ(bootstrapEvents.size(), 1);
        EXPECT_EQ(bootstrapEvents.first(), (Json{{"duration_ms", c.readyAfterMs}}));
        const QList<Json> hydrations = capturedProperties("offline_domain_hydration_duration_ms");
        ASSERT_EQ(hydrations.size(), c.blockingMs.size());
        for (const Json& event : hydrations) {
            const bool timedOut = event["domain"] == "chat" ? c.timedOut.at(0) : c.timedOut.at(1);
            EXPECT_EQ(event["success"], !timedOut);
            EXPECT_EQ(event["duration_ms"], timedOut ? 3000 : c.blockingMs.at(event["domain"] == "chat" ? 0 : 1));
        }
    }
}

TEST_F(OfflineBootstrapTest, BackgroundDomainsStartAfterTheBlockingOnesWithoutBeingAwaited)
{
    registry.registerDomain(hydratingDomain("player_profile", false, probe, 10'000));
    registry.registerDomain(hydratingDomain("chat", true, probe, 1000));
    std::optional<Instant> readyAt;
    const auto connection = QObject::connect(&AppReadyGate::instance(), &AppReadyGate::bootstrapCompleted,
                                             [&] { readyAt = clock.now(); });
    OfflineBootstrapService service(registry, status);
    const Instant start = clock.now();
    auto run = service.bootstrap();
    test::pumpUntilOrFail([&] { return probe->started == 1; });
    clock.advanceMs(1000);
    test::waitForTask(std::move(run));
    QObject::disconnect(connection);
    ASSERT_TRUE(readyAt.has_value());
    EXPECT_EQ(readyAt->millisSince(start), 1000);
    // The background hydration started only now and is still running.
    test::pumpUntilOrFail([&] { return probe->started == 2; });
    EXPECT_EQ(probe->finished, 1);
    clock.advanceMs(3000);
    test::pumpUntilOrFail([&] { return statusRow(QStringLiteral("player_profile"))->isSyncing == 0; });
    EXPECT_EQ(statusRow(QStringLiteral("player_profile"))->lastError, QStringLiteral("hydration timed out"));
}

// The status rows' store ends with its session while the start still hydrates: the hydrations
// and the start finish, and nothing more is written through the store that went.
TEST_F(OfflineBootstrapTest, AStatusStoreEndedMidStartRecordsNothingMoreWhileTheStartGoesOn)
{
    registry.registerDomain(hydratingDomain("player_profile", false, probe, 10));
    registry.registerDomain(hydratingDomain("chat", true, probe, 1000));
    auto ending = std::make_unique<SyncStatusStore>(AppCacheDatabase::instance());
    OfflineBootstrapService service(registry, *ending);
    auto run = service.bootstrap();
    test::pumpUntilOrFail([&] { return probe->started == 1 && statusRow(QStringLiteral("chat")).has_value(); });
    ending.reset();
    clock.advanceMs(1000);
    test::waitForTask(std::move(run));
    test::pumpUntilOrFail([&] { return probe->started == 2; });
    clock.advanceMs(10);
    test::pumpUntilOrFail([&] { return probe->finished == 2; });
    QCoreApplication::processEvents();
    EXPECT_EQ(statusRow(QStringLiteral("chat"))->isSyncing, 1);
    EXPECT_FALSE(statusRow(QStringLiteral("player_profile")).has_value());
}

TEST_F(OfflineBootstrapTest, AFailingHydrationIsRecordedAndNeverThrown)
{
    DomainSync broken;
    broken.name = QStringLiteral("teams");
    broken.blocking = true;
    broken.hydrate = [] { return failingHydration(); };
    registry.registerDomain(broken);
    DomainSync missing;
    missing.name = QStringLiteral("contact");
    missing.blocking = true;
    registry.registerDomain(missing);

    // The gate's own watchdogs are not part of the count below.
    AppReadyGate::instance();
    const int before = clock.pendingTimers();
    OfflineBootstrapService service(registry, status);
    auto run = service.bootstrap();
    // The budget, the hydration's time limit and its own delay.
    test::pumpUntilOrFail([&] { return clock.pendingTimers() == before + 3; });
    clock.advanceMs(10);
    test::waitForTask(std::move(run));
    EXPECT_EQ(statusRow(QStringLiteral("teams"))->lastError, QStringLiteral("cache unreadable"));
    EXPECT_EQ(statusRow(QStringLiteral("contact"))->lastError, QStringLiteral("no hydrate step"));
    EXPECT_TRUE(AppReadyGate::instance().isBootstrapComplete());
    for (const Json& event : capturedProperties("offline_domain_hydration_duration_ms"))
        EXPECT_EQ(event["success"], false);
}

} // namespace
} // namespace tolvik
