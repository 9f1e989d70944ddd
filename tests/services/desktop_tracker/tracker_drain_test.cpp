// The request drain: each queued request sent, its answer handed back, the match flags.
#include "services/desktop_tracker/tracker_drain.h"

#include "services/backend/backend_api_exception.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "services/time_tracking/time_entries_service.h"
#include "support/fakes/fake_clock.h"
#include "utils/async/completer.h"
#include "tracker_engine_script.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

using namespace tracker_script;

// Puts the editor in front long enough for the engine to ask which task it belongs to.
void drainFront(TrackerScript& script)
{
    TrackerEngine& engine = script.engine;
    engine.appSwitched(clock(10, 0), QStringLiteral("com.editor"), QStringLiteral("Editor"), false);
    engine.windowTitle(clock(10, 0), QStringLiteral("plan.txt"));
    for (int s = 10; s <= 600; s += 10)
        engine.tick(clock(10, 0, s));
}

struct DrainRun
{
    std::optional<bool> limited;
    std::optional<bool> offline;
    int matches = 0;
    int publishes = 0;
    int drafted = 0;
    bool engineGone = false;
};

TrackerDrain::Hooks drainHooks(TrackerScript& script, DrainRun& run)
{
    TrackerDrain::Hooks hooks;
    hooks.engine = [&script, &run]() -> TrackerEngine* { return run.engineGone ? nullptr : &script.engine; };
    hooks.matchFlags = [&run](std::optional<bool> limited, std::optional<bool> offline) {
        if (limited)
            run.limited = limited;
        if (offline)
            run.offline = offline;
    };
    hooks.publish = [&run](Instant) { ++run.publishes; };
    hooks.draftedTask = [&run] { ++run.drafted; };
    return hooks;
}

TEST(TrackerDrainTest, MatchAnswersAndFailuresSetTheFlagsAndReachTheEngine)
{
    struct Case
    {
        const char* name;
        std::function<TrackerMatchAnswer()> answer; // throws for a failure
        std::optional<bool> limited;
        std::optional<bool> offline;
        bool placed;
    };
    const Case cases[] = {
        {"answered",
         [] {
             TrackerMatchAnswer answer;
             answer.taskId = QStringLiteral("t1");
             answer.reason = QStringLiteral("match");
             return answer;
         },
         false, false, true},
        {"unavailable",
         [] {
             TrackerMatchAnswer answer;
             answer.taskId = QStringLiteral("t1");
             answer.reason = QStringLiteral("unavailable");
             return answer;
         },
         true, false, false},
        {"network", []() -> TrackerMatchAnswer { throw BackendApiException::networkError(QStringLiteral("down")); },
         std::nullopt, true, false},
        {"server", []() -> TrackerMatchAnswer { throw BackendApiException(500, QStringLiteral("internal"), {}); }, true,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        TrackerScript script;
        DrainRun run;
        test::FakeClock clockNow;
        clockNow.setWallClock(clock(10, 10));
        TrackerDrain::Calls calls;
        calls.match = [&](TrackerMatchQuery) -> QCoro::Task<TrackerMatchAnswer> {
            ++run.matches;
            co_return c.answer();
        };
        TrackerDrain drain(calls, drainHooks(script, run), clockNow);
        drainFront(script);
        drain.drain();
        ASSERT_GE(run.matches, 1) << c.name;
        EXPECT_EQ(run.limited, c.limited) << c.name;
        EXPECT_EQ(run.offline, c.offline) << c.name;
        EXPECT_GE(run.publishes, 1) << c.name;
        const std::optional<TrackerDecision> decision = script.engine.currentDecision();
        EXPECT_EQ(decision && decision->taskId == QStringLiteral("t1"), c.placed) << c.name;
        EXPECT_EQ(drain.inFlight(), 0);
    }
}

TEST(TrackerDrainTest, AnAnswerAfterTheTrackerStoppedIsDropped)
{
    TrackerScript script;
    DrainRun run;
    test::FakeClock clockNow;
    TrackerDrain::Calls calls;
    calls.match = [&](TrackerMatchQuery) -> QCoro::Task<TrackerMatchAnswer> {
        ++run.matches;
        run.engineGone = true; // shut down while the call waited
        TrackerMatchAnswer answer;
        answer.taskId = QStringLiteral("t1");
        answer.reason = QStringLiteral("match");
        co_return answer;
    };
    TrackerDrain drain(calls, drainHooks(script, run), clockNow);
    drainFront(script);
    drain.drain();
    ASSERT_EQ(run.matches, 1);
    EXPECT_EQ(run.limited, false); // the flags still show while the holder is there
    EXPECT_EQ(run.publishes, 0);
    EXPECT_FALSE(script.engine.currentDecision() && script.engine.currentDecision()->taskId);
    run.engineGone = true;
    drain.drain(); // nothing to take from
    EXPECT_EQ(run.matches, 1);
}

// A drain let go while its match call is out (the tracker shut down): the late answer touches
// neither the flags nor the engine.
TEST(TrackerDrainTest, AnAnswerAfterTheDrainWentReachesNothing)
{
    TrackerScript script;
    DrainRun run;
    test::FakeClock clockNow;
    Completer<TrackerMatchAnswer> answered;
    TrackerDrain::Calls calls;
    calls.match = [&](TrackerMatchQuery) {
        ++run.matches;
        return answered.task();
    };
    auto drain = std::make_unique<TrackerDrain>(calls, drainHooks(script, run), clockNow);
    drainFront(script);
    drain->drain();
    ASSERT_EQ(run.matches, 1);
    drain.reset();

    TrackerMatchAnswer answer;
    answer.taskId = QStringLiteral("t1");
    answer.reason = QStringLiteral("match");
    answered.complete(answer);
    EXPECT_FALSE(run.limited.has_value());
    EXPECT_FALSE(run.offline.has_value());
    EXPECT_EQ(run.publishes, 0);
    EXPECT_FALSE(script.engine.currentDecision() && script.engine.currentDecision()->taskId);
}

} // namespace
} // namespace tolvik
