#include "services/gateway/gateway_catch_up.h"

#include "services/gateway/chat_gateway_guard.h"
#include "support/fakes/fake_clock.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A feature with a fetch the test finishes by hand, an event source and a
// connect hook it fires itself.
class CatchUpTest : public ::testing::Test
{
protected:
    using CatchUp = GatewayCatchUp<int>;

    std::unique_ptr<CatchUp> make(CatchUp::Options options = {})
    {
        options.onConnect = [this](std::function<void()> cb) {
            connectCallbacks.push_back(cb);
            if (gatewayOpen)
                cb();
            return [this] { ++connectReleases; };
        };
        options.random = [this](qint64 bound) {
            drawnBounds.push_back(bound);
            return bound - 1;
        };
        return std::make_unique<CatchUp>(
            [this](int e) -> QCoro::Task<void> {
                log.push_back("apply " + std::to_string(e));
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                log.push_back("fetch@" + std::to_string(clock.monotonicMicros() / 1000));
                Completer<> done;
                pendingFetches.push_back(done);
                co_await done.task();
            },
            [this](std::function<void(int)> sink) {
                eventSink = sink;
                return [this] { eventSink = nullptr; };
            },
            std::move(options));
    }

    // A refetch-only catch-up over the same hook and source.
    std::unique_ptr<CatchUp> makeRefetching()
    {
        return refetchOnChange(
            [this]() -> QCoro::Task<void> {
                log.push_back("fetch@" + std::to_string(clock.monotonicMicros() / 1000));
                Completer<> done;
                pendingFetches.push_back(done);
                co_await done.task();
            },
            [this](std::function<void(int)> sink) {
                eventSink = sink;
                return [this] { eventSink = nullptr; };
            },
            [this](std::function<void()> cb) {
                connectCallbacks.push_back(cb);
                if (gatewayOpen)
                    cb();
                return [this] { ++connectReleases; };
            });
    }

    void open()
    {
        for (const auto& cb : std::vector(connectCallbacks))
            cb();
    }
    void finishFetch()
    {
        ASSERT_FALSE(pendingFetches.empty());
        auto c = pendingFetches.front();
        pendingFetches.erase(pendingFetches.begin());
        c.complete();
    }
    int fetches() const { return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& s) {
        return s.starts_with("fetch");
    })); }

    test::FakeClock clock;
    bool gatewayOpen = false;
    std::vector<std::function<void()>> connectCallbacks;
    int connectReleases = 0;
    std::vector<qint64> drawnBounds;
    std::function<void(int)> eventSink;
    std::vector<Completer<>> pendingFetches;
    std::vector<std::string> log;
};

TEST_F(CatchUpTest, CreationFetchesOnceAtOnceWhetherOpenOrNot)
{
    struct Case
    {
        bool open;
        bool catchUpNow;
        int fetchesAtOnce;
    };
    for (const Case c : {Case{true, true, 1}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 0}}) {
        log.clear();
        pendingFetches.clear();
        connectCallbacks.clear();
        gatewayOpen = c.open;
        CatchUp::Options options;
        options.catchUpNow = c.catchUpNow;
        options.jitterMs = 5000;
        auto catchUp = make(options);
        EXPECT_EQ(fetches(), c.fetchesAtOnce) << c.open << c.catchUpNow;
        EXPECT_TRUE(drawnBounds.empty()) << "the first run is never spread";
        catchUp->dispose();
    }
}

TEST_F(CatchUpTest, ThreeOpeningsDuringOneFetchCauseExactlyOneRerunBeforeQueuedEventsApply)
{
    auto catchUp = make();
    ASSERT_EQ(fetches(), 1);
    eventSink(1);
    open();
    open();
    open();
    eventSink(2);
    finishFetch();
    EXPECT_EQ(log, (std::vector<std::string>{"fetch@0", "fetch@0"})) << "fetch again before applying";
    finishFetch();
    EXPECT_EQ(log, (std::vector<std::string>{"fetch@0", "fetch@0", "apply 1", "apply 2"}));
    EXPECT_TRUE(pendingFetches.empty());

    // Outside a fetch an event is applied at once.
    eventSink(3);
    EXPECT_EQ(log.back(), "apply 3");
}

TEST_F(CatchUpTest, MinimumIntervalSpacesFetchesAndJitterSpreadsOpenings)
{
    CatchUp::Options options;
    options.minIntervalMs = 30'000;
    options.jitterMs = 2'000;
    auto catchUp = make(options);
    finishFetch();
    clock.advanceMs(10'000);
    open(); // 20 s left of the interval, plus the drawn jitter (1999 ms)
    open(); // a timer is pending: nothing more
    EXPECT_EQ(drawnBounds, std::vector<qint64>{2000});
    clock.advanceMs(21'998);
    EXPECT_EQ(fetches(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(log.back(), "fetch@31999");

    // An opening while this fetch runs: one more fetch once 30 s have passed
    // since it started, without jitter; events queued meanwhile apply after it.
    open();
    eventSink(7);
    clock.advanceMs(5'000);
    finishFetch();
    EXPECT_EQ(log.back(), "apply 7");
    clock.advanceMs(24'999);
    EXPECT_EQ(fetches(), 2);
    clock.advanceMs(1);
    EXPECT_EQ(log.back(), "fetch@61999");
    EXPECT_EQ(drawnBounds.size(), 1u);
    finishFetch();
}

TEST_F(CatchUpTest, DisposeDuringAFetchDropsQueuedEventsAndReleasesTheHook)
{
    auto catchUp = make();
    eventSink(1);
    catchUp->dispose();
    EXPECT_EQ(connectReleases, 1);
    EXPECT_FALSE(eventSink) << "the event subscription is cancelled";
    finishFetch();
    open();
    EXPECT_EQ(log, std::vector<std::string>{"fetch@0"});
    catchUp.reset(); // disposing twice is harmless
    EXPECT_EQ(connectReleases, 1);
}

TEST_F(CatchUpTest, FailingFetchAndApplyAreReportedAndNeverStopTheCatchUp)
{
    std::vector<std::string> reported;
    setGatewayErrorReporter([&](const char* where, std::exception_ptr) { reported.push_back(where); });
    int fetchCalls = 0;
    CatchUp::Options options;
    options.onConnect = [this](std::function<void()> cb) {
        connectCallbacks.push_back(cb);
        return [] {};
    };
    CatchUp catchUp(
        [](int e) -> QCoro::Task<void> {
            if (e == 1)
                throw std::runtime_error("apply fails");
            co_return;
        },
        [&]() -> QCoro::Task<void> {
            ++fetchCalls;
            throw std::runtime_error("fetch fails");
            co_return;
        },
        [this](std::function<void(int)> sink) {
            eventSink = sink;
            return [] {};
        },
        options);
    eventSink(1);
    open();
    setGatewayErrorReporter(nullptr);
    EXPECT_EQ(fetchCalls, 2);
    EXPECT_EQ(reported, (std::vector<std::string>{"catch-up fetch", "catch-up apply", "catch-up fetch"}));
}

TEST_F(CatchUpTest, CatchUpDroppedDuringAFetchDoesNotCrashWhenTheFetchEnds)
{
    auto catchUp = make();
    eventSink(1);
    catchUp.reset();
    finishFetch();
    EXPECT_EQ(log, std::vector<std::string>{"fetch@0"});
}

TEST_F(CatchUpTest, ARefetchOnlyCatchUpWaitsForAChangeOrAnOpening)
{
    auto catchUp = makeRefetching();
    EXPECT_EQ(fetches(), 0);
    ASSERT_TRUE(eventSink);
    // Every change refetches, and so does every opening.
    eventSink(0);
    eventSink(0);
    EXPECT_EQ(fetches(), 2);
    finishFetch();
    finishFetch();
    open();
    EXPECT_EQ(fetches(), 3);
    finishFetch();
    catchUp.reset();
    EXPECT_FALSE(eventSink);
    EXPECT_EQ(connectReleases, 1);

    // A gateway already open when it starts counts as an opening.
    gatewayOpen = true;
    log.clear();
    auto opened = makeRefetching();
    EXPECT_EQ(fetches(), 1);
    finishFetch();
}

} // namespace
} // namespace tolvik
