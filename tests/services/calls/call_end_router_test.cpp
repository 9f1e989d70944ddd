#include "services/calls/call_end_router.h"

#include "services/calls/call_answer_owner.h"
#include "services/calls/call_trace.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The router over a real answer owner (its 60 s window) and ports that write what they did.
class CallEndRouterTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }
    void TearDown() override { CallTrace::instance().clear(); }

    CallEndRouter::Ports ports()
    {
        CallEndRouter::Ports made{clock, {}, {}, {}, {}, {}, {}};
        made.isTracked = [this](const QString& id) { return tracked.contains(id); };
        made.tearDown = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("teardown:") + id);
            co_return;
        };
        made.answeredWithin = [this] { return answers.answeredWithin(); };
        made.isOver = [this](const QString& id) { return over.contains(id); };
        made.release = [this](QString id) -> QCoro::Task<void> {
            answers.abandon(id);
            log.append(QStringLiteral("leave:") + id);
            co_return;
        };
        made.decline = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("decline:") + id);
            co_return;
        };
        return made;
    }

    CallAnswerOwner::Ports answerPorts()
    {
        CallAnswerOwner::Ports made{clock, {}, {}, {}, {}, {}, {}, {}};
        made.acceptIntent = [](QString, QString) -> QCoro::Task<Json> {
            co_return Json{{"success", true},
                           {"media", {{"url", "wss://m"}, {"room", "r"}, {"token", "t"}, {"identity", "me"}}}};
        };
        return made;
    }

    CallKitEndVerb route(CallEndRouter& router, std::optional<QString> sessionId, const QString& callKitId)
    {
        return test::waitForTask(router.route(std::move(sessionId), callKitId));
    }

    test::FakeClock clock;
    CallAnswerOwner answers{answerPorts()};
    QSet<QString> tracked;
    QSet<QString> over;
    QStringList log;
};

TEST_F(CallEndRouterTest, ACallAnsweredHereIsReleasedForSixtySecondsThenDeclined)
{
    CallEndRouter router(ports());
    ASSERT_EQ(test::waitForTask(answers.accept(QStringLiteral("CALL_A1"), AcceptSurface::inApp, std::nullopt)).kind,
              AcceptOutcome::Kind::joinable);
    clock.advanceMs(59'000);
    EXPECT_EQ(route(router, QStringLiteral("call_a1"), QStringLiteral("ring-key")), CallKitEndVerb::released);
    EXPECT_EQ(log, QStringList{QStringLiteral("leave:a1")});

    ASSERT_EQ(test::waitForTask(answers.accept(QStringLiteral("b2"), AcceptSurface::inApp, std::nullopt)).kind,
              AcceptOutcome::Kind::joinable);
    clock.advanceMs(61'000);
    log.clear();
    EXPECT_EQ(route(router, std::nullopt, QStringLiteral(" CALL_B2 ")), CallKitEndVerb::declined)
        << "without a session id the ring layer's id names the call";
    EXPECT_EQ(log, QStringList{QStringLiteral("decline:b2")});
}

TEST_F(CallEndRouterTest, AnotherDevicesAnswerIsLeftAloneUntilTheCallRingsAgain)
{
    CallEndRouter router(ports());
    router.noteHandledElsewhere(QStringLiteral("CALL_C3"));
    clock.advanceMs(30'000);
    EXPECT_EQ(route(router, QStringLiteral("c3"), QString()), CallKitEndVerb::none);
    EXPECT_TRUE(log.isEmpty());

    router.noteRingShown(QStringLiteral("c3"));
    EXPECT_EQ(route(router, QStringLiteral("c3"), QString()), CallKitEndVerb::declined);

    // A note is good for under 60 s.
    router.noteHandledElsewhere(QStringLiteral("d4"));
    clock.advanceMs(60'000);
    log.clear();
    EXPECT_EQ(route(router, QStringLiteral("d4"), QString()), CallKitEndVerb::declined);
    EXPECT_EQ(log, QStringList{QStringLiteral("decline:d4")});
}

TEST_F(CallEndRouterTest, TheCallPagesOwnerAndAnEndedCallComeFirst)
{
    CallEndRouter router(ports());
    tracked.insert(QStringLiteral("e5"));
    over.insert(QStringLiteral("f6"));
    router.noteHandledElsewhere(QStringLiteral("e5"));
    EXPECT_EQ(route(router, QStringLiteral("Call_E5"), QString()), CallKitEndVerb::tornDown);
    EXPECT_EQ(route(router, QStringLiteral("f6"), QString()), CallKitEndVerb::none);
    EXPECT_EQ(route(router, std::nullopt, QStringLiteral("  ")), CallKitEndVerb::none);
    EXPECT_EQ(log, QStringList{QStringLiteral("teardown:e5")});
}

} // namespace
} // namespace tolvik
