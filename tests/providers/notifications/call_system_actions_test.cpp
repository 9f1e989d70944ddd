#include "providers/notifications/call_system_actions.h"

#include "services/calls/call_trace.h"
#include "utils/async/completer.h"

#include "support/fakes/fake_call_engine.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CallSystemActionsTest : public ::testing::Test
{
protected:
    CallSystemActionsTest()
    {
        CallTrace::instance().clear();
        engine = fakes.engine();
        CallSystemActionPorts ports;
        ports.calls = &engine;
        ports.waitForReady = [this]() -> QCoro::Task<bool> { co_return becameReady; };
        ports.signedInUserId = [this] { return userId; };
        ports.lookupCall = [this](QString id) -> QCoro::Task<std::optional<Json>> {
            fakes.log->add(QStringLiteral("lookup ") + id);
            if (lookupHangs)
                co_await hang.task();
            co_return session;
        };
        ports.markCallInvitationAsProcessed = [this](QString key) { fakes.log->add(QStringLiteral("processed ") + key); };
        ports.markShown = [this](QString key) { fakes.log->add(QStringLiteral("shown ") + key); };
        ports.signalCallEnded = [this](QString id) { fakes.log->add(QStringLiteral("ended ") + id); };
        actions = std::make_unique<CallSystemActions>(ports);
    }

    QStringList act(Json action)
    {
        fakes.log->lines.clear();
        test::waitForTask(actions->handleCallKitAction(std::move(action)));
        return fakes.log->lines;
    }
    QStringList push(Json data)
    {
        fakes.log->lines.clear();
        test::waitForTask(actions->handleVoIPPush(std::move(data)));
        return fakes.log->lines;
    }

    test::FakeClock clock;
    test::FakeCallEngine fakes;
    CallEngine engine;
    std::unique_ptr<CallSystemActions> actions;
    bool becameReady = true;
    std::optional<QString> userId = QStringLiteral("me");
    std::optional<Json> session;
    bool lookupHangs = false;
    Completer<void> hang;
};

TEST_F(CallSystemActionsTest, AnAnswerGoesThroughTheCoordinatorUnderTheConnectingPage)
{
    fakes.answers->outcome.kind = AcceptOutcome::Kind::joinable;
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "answer"}, {"call_type", "video"}, {"caller_id", "bob"}}),
              (QStringList{"system.consumeRejoin", "system.clearPersisted", "nav.connecting ck Unknown Caller video",
                           "system.accepted ck", "answers.accept ck callKit ck", "nav.open bob Unknown Caller video ck",
                           "nav.dismiss callkit_action"}));

    // "sessionId" names the session; a failure shows the toast; no caller id reads "unknown".
    fakes.answers->outcome = AcceptOutcome{.kind = AcceptOutcome::Kind::failed, .errorCode = QStringLiteral("busy")};
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "answer"}, {"sessionId", "s9"}}).mid(3),
              (QStringList{"system.accepted s9", "answers.accept s9 callKit ck", "overlay.failed busy",
                           "nav.dismiss callkit_action"}));

    // A throwing accept still takes the connecting page down.
    fakes.answers->throws = true;
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "answer"}}).last(), QStringLiteral("nav.dismiss callkit_action"));

    // Not pushed: nothing to dismiss.
    fakes.answers->throws = false;
    fakes.answers->outcome.kind = AcceptOutcome::Kind::alreadyClaimed;
    fakes.navigator->pushes = false;
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "answer"}}).last(), QStringLiteral("answers.accept ck callKit ck"));
}

TEST_F(CallSystemActionsTest, EndAndMuteAndMalformedActions)
{
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "end"}, {"session_id", "s1"}}),
              (QStringList{"end.route s1 ck", "ended s1"}));
    // No session id: the router still runs, no end is announced.
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "end"}}), QStringList{"end.route - ck"});
    fakes.endRouter->verb = CallKitEndVerb::tornDown;
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "end"}, {"session_id", "s1"}}), QStringList{"end.route s1 ck"});

    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "mute"}, {"is_muted", true}}), QStringList{"callkit.mute ck on"});
    EXPECT_EQ(act(Json{{"uuid", "ck"}, {"action", "mute"}}), QStringList{"callkit.mute ck off"});

    EXPECT_TRUE(act(Json{{"action", "answer"}}).isEmpty());
    EXPECT_TRUE(act(Json{{"uuid", "ck"}}).isEmpty());
    EXPECT_TRUE(act(Json{{"uuid", "ck"}, {"action", "hold"}}).isEmpty());
    EXPECT_TRUE(act(Json("not a map")).isEmpty());
}

TEST_F(CallSystemActionsTest, AnEarlyActionWaitsForSignInAndIsTracedWhenItDidNotCome)
{
    becameReady = false;
    fakes.log->lines.clear();
    test::waitForTask(actions->handleCallKitActionEarly(Json{{"uuid", "ck"}, {"action", "mute"}}));
    EXPECT_EQ(fakes.log->lines, QStringList{"callkit.mute ck off"});
    ASSERT_EQ(CallTrace::instance().entries().size(), 1u);
    const CallTraceEntry& entry = CallTrace::instance().entries().front();
    EXPECT_EQ(entry.message, QStringLiteral("callkit action ran before supabase finished starting"));
    EXPECT_EQ(entry.callId, QStringLiteral("ck"));
    EXPECT_EQ(entry.level, TraceLevel::warn);
    EXPECT_EQ(entry.fields["action"], "mute");
}

TEST_F(CallSystemActionsTest, AVoipPushIsRecordedEverywhereAndTakenDownWhenTheCallIsOver)
{
    const QStringList recorded{"processed callkit_s1", "shown s1", "end.noteShown s1"};
    session = Json{{"status", "ongoing"}, {"ended_at", "2026-01-01T00:00:00Z"}};
    EXPECT_EQ(push(Json{{"session_id", "s1"}}), (recorded + QStringList{"lookup s1", "callkit.dismiss s1"}));
    session = Json{{"status", "ringing"}};
    EXPECT_EQ(push(Json{{"session_id", "s1"}}), (recorded + QStringList{"lookup s1"}));
    session = Json{{"status", "no_answer"}};
    EXPECT_EQ(push(Json{{"uuid", "s1"}}), (recorded + QStringList{"lookup s1", "callkit.dismiss s1"}));

    EXPECT_TRUE(push(Json{{"call_type", "voice"}}).isEmpty());

    userId.reset();
    EXPECT_EQ(push(Json{{"invitation_id", "s1"}}), recorded) << "signed out: recorded, never looked up";
}

TEST_F(CallSystemActionsTest, AVoipPushLookUpGivesUpAfterThreeSeconds)
{
    userId = QStringLiteral("me");
    lookupHangs = true;
    session = Json{{"status", "ended"}};
    fakes.log->lines.clear();
    auto task = actions->handleVoIPPush(Json{{"session_id", "s1"}});
    clock.advanceMs(CallSystemActions::kCallLookupTimeoutMs);
    test::waitForTask(std::move(task));
    EXPECT_EQ(fakes.log->lines.last(), QStringLiteral("lookup s1")) << "the ring stays as it is";
    hang.complete();
}

} // namespace
} // namespace tolvik
