#include "providers/calls/call_live.h"

#include "utils/async/completer.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(CallLiveNotifier, OnlyALivekitSnapshotWithALiveEntryListensAndTheRestIsOff)
{
    test::FakeClock clock;
    CallLiveNotifier live(QStringLiteral("abc"), clock, clock, QStringLiteral("me"), {});
    EXPECT_TRUE(live.state().listening.off) << "off until a live snapshot";
    struct Case
    {
        const char* name;
        Json snapshot;
        bool off;
        bool paused;
    };
    const Case cases[] = {
        {"live and listening", Json{{"source", "livekit"}, {"live", Json::object()}}, false, false},
        {"live and paused", Json{{"source", "livekit"}, {"live", {{"state", "paused"}, {"paused_by", "u2"}}}}, false,
         true},
        {"another source", Json{{"source", "daily"}, {"live", Json::object()}}, true, false},
        {"no live entry", Json{{"source", "livekit"}}, true, false},
    };
    for (const Case& c : cases) {
        live.applySnapshot(c.snapshot);
        EXPECT_EQ(live.state().listening.off, c.off) << c.name;
        EXPECT_EQ(live.state().listening.paused, c.paused) << c.name;
    }
}

TEST(CallLiveNotifier, CaptionsAreFollowedOnlyWhilePresentVisibleAndListening)
{
    test::FakeClock clock;
    CallLiveNotifier live(QStringLiteral("abc"), clock, clock, QStringLiteral("me"), {});
    live.applySnapshot(Json{{"source", "livekit"}, {"live", Json::object()}});
    live.setPresence(true, true);
    EXPECT_TRUE(live.following());
    live.setPresence(true, false);
    EXPECT_FALSE(live.following());
    live.setPresence(true, true);
    live.applySnapshot(Json{{"source", "livekit"}, {"live", {{"state", "paused"}}}});
    EXPECT_FALSE(live.following());
}

TEST(CallLiveNotifier, APauseShowsAtOnceAndAFailurePutsTheStateBackWithItsTextForFourSeconds)
{
    test::FakeClock clock;
    Completer<LiveListeningState> answer;
    QList<std::pair<bool, QString>> sent;
    bool fail = false;
    CallLiveNotifier live(QStringLiteral("abc"), clock, clock, QStringLiteral("me"),
                          [&](bool on, QString id) -> QCoro::Task<LiveListeningState> {
                              sent.append({on, id});
                              if (fail)
                                  throw std::runtime_error("offline");
                              co_return co_await answer.task();
                          });
    live.applySnapshot(Json{{"source", "livekit"}, {"live", Json::object()}});
    // Resuming what already listens sends nothing.
    test::waitForTask(live.setListening(true));
    EXPECT_TRUE(sent.isEmpty());

    auto pausing = test::followTask(live.setListening(false));
    EXPECT_TRUE(live.state().toggling);
    EXPECT_TRUE(live.state().listening.paused);
    EXPECT_EQ(live.state().listening.pausedBy, std::optional<QString>(QStringLiteral("me")));
    // A snapshot meanwhile does not undo what is shown.
    live.applySnapshot(Json{{"source", "livekit"}, {"live", Json::object()}});
    EXPECT_TRUE(live.state().listening.paused);
    LiveListeningState paused;
    paused.paused = true;
    paused.pausedBy = QStringLiteral("me");
    answer.complete(paused);
    QCoreApplication::processEvents();
    EXPECT_FALSE(live.state().toggling);
    EXPECT_EQ(sent, (QList<std::pair<bool, QString>>{{false, QStringLiteral("abc")}}));

    fail = true;
    test::waitForTask(live.setListening(true));
    EXPECT_TRUE(live.state().listening.paused) << "the state before the resume";
    EXPECT_EQ(live.state().failure, std::optional<QString>(QStringLiteral("Couldn't resume")));
    clock.advanceMs(CallLiveNotifier::kFailureMs - 1);
    EXPECT_TRUE(live.state().failure.has_value());
    clock.advanceMs(1);
    EXPECT_FALSE(live.state().failure.has_value());
}

} // namespace
} // namespace tolvik
