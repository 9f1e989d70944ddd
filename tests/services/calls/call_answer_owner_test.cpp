#include "services/calls/call_answer_owner.h"

#include "services/calls/call_trace.h"
#include "utils/async/completer.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {
namespace {

Json mediaReply()
{
    return Json{{"success", true},
                {"media", {{"url", "wss://media.test"}, {"room", "room-x"}, {"token", "tok"}, {"identity", "me"}}}};
}

// Every port writes one line; the accept intent answers from `replies` or waits on `held`.
class CallAnswerOwnerTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }
    void TearDown() override { CallTrace::instance().clear(); }

    CallAnswerOwner::Ports ports()
    {
        CallAnswerOwner::Ports made{clock, {}, {}, {}, {}, {}, {}, {}};
        made.stopRingtone = [this]() -> QCoro::Task<void> {
            log.append(QStringLiteral("ringtone"));
            co_return;
        };
        made.microphoneGranted = [this]() -> QCoro::Task<bool> { co_return microphone; };
        made.acceptIntent = [this](QString id, QString by) -> QCoro::Task<Json> {
            log.append(QStringLiteral("accept:") + id + u':' + by);
            if (holdIntent) {
                const Completer<Json> held = intent;
                co_return co_await held.task();
            }
            if (intentThrows)
                throw std::runtime_error("timed out");
            co_return reply;
        };
        made.leave = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("leave:") + id);
            co_return;
        };
        made.setCallConnected = [this](QString id) -> QCoro::Task<void> {
            log.append(QStringLiteral("connected:") + id);
            co_return;
        };
        made.dismissRing = [this](QString key) -> QCoro::Task<void> {
            log.append(QStringLiteral("dismiss:") + key);
            co_return;
        };
        made.flushTrace = [] {};
        return made;
    }

    // Starts an answer; its outcome lands in the returned slot once it finishes.
    std::shared_ptr<std::optional<AcceptOutcome>> start(CallAnswerOwner& owner, const QString& id,
                                                        std::optional<QString> uuid = std::nullopt)
    {
        auto slot = std::make_shared<std::optional<AcceptOutcome>>();
        auto run = [](CallAnswerOwner& o, QString i, std::optional<QString> u,
                      std::shared_ptr<std::optional<AcceptOutcome>> out) -> QCoro::Task<void> {
            *out = co_await o.accept(std::move(i), AcceptSurface::inApp, std::move(u));
        };
        QCoro::Task<void> task = run(owner, id, std::move(uuid), slot);
        running.push_back(std::move(task));
        test::drainEvents();
        return slot;
    }

    test::FakeClock clock;
    QStringList log;
    bool microphone = true;
    bool holdIntent = false;
    bool intentThrows = false;
    Json reply = mediaReply();
    Completer<Json> intent;
    std::vector<QCoro::Task<void>> running;
};

TEST_F(CallAnswerOwnerTest, OneCallIsAnsweredOnceWhateverItsIdLooksLike)
{
    CallAnswerOwner owner(ports());
    holdIntent = true;
    auto first = start(owner, QStringLiteral("CALL_X"));
    auto second = start(owner, QStringLiteral("x"));
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ((*second)->kind, AcceptOutcome::Kind::alreadyClaimed);
    EXPECT_EQ(log, (QStringList{"ringtone", "accept:x:in_app"})) << "the second surface has no side effect";
    EXPECT_TRUE(owner.isAccepting(QStringLiteral("call_x")));

    intent.complete(mediaReply());
    test::drainEvents();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->kind, AcceptOutcome::Kind::joinable);
    EXPECT_EQ((*first)->callId, QStringLiteral("x"));
    EXPECT_EQ((*first)->media["room"], "room-x");
    EXPECT_TRUE(log.contains(QStringLiteral("connected:x")));

    // However late, a joined call stays claimed.
    clock.advanceMs(3'600'000);
    EXPECT_EQ((*start(owner, QStringLiteral("x")))->kind, AcceptOutcome::Kind::alreadyClaimed);
}

TEST_F(CallAnswerOwnerTest, AFailedAnswerLetsARetryClaimAnew)
{
    CallAnswerOwner owner(ports());
    intentThrows = true;
    auto failed = start(owner, QStringLiteral("x"));
    ASSERT_TRUE(failed->has_value());
    EXPECT_EQ((*failed)->kind, AcceptOutcome::Kind::failed);
    EXPECT_EQ((*failed)->errorCode, QStringLiteral("accept_failed"));
    EXPECT_FALSE(owner.isAccepting(QStringLiteral("x")));
    EXPECT_TRUE(owner.answeredWithin().isEmpty()) << "a stood-down answer is not answered here";

    intentThrows = false;
    log.clear();
    auto retry = start(owner, QStringLiteral("x"));
    EXPECT_EQ((*retry)->kind, AcceptOutcome::Kind::joinable);
    EXPECT_TRUE(log.contains(QStringLiteral("accept:x:in_app")));
}

TEST_F(CallAnswerOwnerTest, ACancelDuringAFailingAnswerDoesNotDropTheNextOne)
{
    CallAnswerOwner owner(ports());
    holdIntent = true;
    auto first = start(owner, QStringLiteral("x"));
    owner.abandon(QStringLiteral("CALL_X"));
    intent.fail(std::runtime_error("network"));
    test::drainEvents();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ((*first)->kind, AcceptOutcome::Kind::failed);

    holdIntent = false;
    log.clear();
    auto second = start(owner, QStringLiteral("x"));
    EXPECT_EQ((*second)->kind, AcceptOutcome::Kind::joinable);
    EXPECT_TRUE(log.contains(QStringLiteral("accept:x:in_app"))) << "the second answer is sent";
}

TEST_F(CallAnswerOwnerTest, ACancelBeforeAnyAnswerDropsOnlyTheNextOne)
{
    CallAnswerOwner owner(ports());
    owner.abandon(QStringLiteral("x"));
    auto dropped = start(owner, QStringLiteral("x"));
    EXPECT_EQ((*dropped)->kind, AcceptOutcome::Kind::abandoned);
    EXPECT_TRUE(log.isEmpty()) << "no ringtone stop, no intent";
    EXPECT_FALSE(owner.isAccepting(QStringLiteral("x")));

    auto next = start(owner, QStringLiteral("x"));
    EXPECT_EQ((*next)->kind, AcceptOutcome::Kind::joinable);
}

TEST_F(CallAnswerOwnerTest, ACancelAfterTheAcceptLandedGivesTheSeatBack)
{
    CallAnswerOwner owner(ports());
    holdIntent = true;
    auto answer = start(owner, QStringLiteral("x"));
    owner.abandon(QStringLiteral("x"));
    intent.complete(mediaReply());
    test::drainEvents();
    EXPECT_EQ((*answer)->kind, AcceptOutcome::Kind::abandoned);
    EXPECT_TRUE(log.contains(QStringLiteral("leave:x")));
    EXPECT_TRUE(log.contains(QStringLiteral("dismiss:x")));
    EXPECT_FALSE(log.contains(QStringLiteral("connected:x")));
    EXPECT_FALSE(owner.isAccepting(QStringLiteral("x")));
}

TEST_F(CallAnswerOwnerTest, EachFailureSaysWhyAndOnlySomeGiveTheSeatBack)
{
    const struct
    {
        Json reply;
        bool microphone;
        const char* code;
        bool leaves;
    } rows[] = {
        {Json{{"success", false}, {"error", "session_not_joinable"}}, true, "session_not_joinable", false},
        {Json{{"success", false}, {"error", "accept_unavailable"}}, true, "accept_unavailable", true},
        {Json{{"success", false}}, true, "accept_rejected", false},
        {Json{{"success", true}, {"media", {{"url", "wss://m"}}}}, true, "no_media", true},
        {mediaReply(), false, "microphone_denied", false},
    };
    for (const auto& row : rows) {
        log.clear();
        CallAnswerOwner owner(ports());
        reply = row.reply;
        microphone = row.microphone;
        auto outcome = start(owner, QStringLiteral("x"), QStringLiteral("UUID-1"));
        ASSERT_TRUE(outcome->has_value()) << row.code;
        EXPECT_EQ((*outcome)->kind, AcceptOutcome::Kind::failed) << row.code;
        EXPECT_EQ((*outcome)->errorCode, QLatin1String(row.code));
        EXPECT_EQ(log.contains(QStringLiteral("leave:x")), row.leaves) << row.code;
        EXPECT_TRUE(log.contains(QStringLiteral("dismiss:UUID-1"))) << "dismissed under the ring layer's id";
        EXPECT_EQ(log.contains(QStringLiteral("accept:x:in_app")), row.microphone) << row.code;
    }
}

TEST_F(CallAnswerOwnerTest, AnsweredWithinCountsSixtySecondsExactly)
{
    CallAnswerOwner owner(ports());
    start(owner, QStringLiteral("x"), QStringLiteral("uuid"));
    EXPECT_FALSE(log.contains(QStringLiteral("connected:x"))) << "the ring layer already knows";
    clock.advanceMs(60'000);
    EXPECT_EQ(owner.answeredWithin(), QSet<QString>{QStringLiteral("x")});
    clock.advanceMs(1);
    EXPECT_TRUE(owner.answeredWithin().isEmpty());
    EXPECT_TRUE(owner.isAccepting(QStringLiteral("x")));
}

TEST(CallAnswerSeat, OnlyTheSeatReasonsSendALeave)
{
    QStringList left;
    const auto leave = [&left](QString id) -> QCoro::Task<void> {
        left.append(id);
        co_return;
    };
    const auto throwing = [](QString) -> QCoro::Task<void> {
        throw std::runtime_error("gone");
        co_return;
    };
    const auto run = [](QCoro::Task<bool> task) {
        std::optional<bool> result;
        auto drive = [](QCoro::Task<bool> t, std::optional<bool>* out) -> QCoro::Task<void> {
            *out = co_await std::move(t);
        };
        QCoro::Task<void> driven = drive(std::move(task), &result);
        test::drainEvents();
        return result;
    };
    EXPECT_EQ(run(CallAnswerOwner::runReleaseSeat(leave, QStringLiteral("no_media"), QStringLiteral("a"))), true);
    EXPECT_EQ(run(CallAnswerOwner::runReleaseSeat(leave, QStringLiteral("microphone_denied"), QStringLiteral("b"))),
              false);
    EXPECT_EQ(run(CallAnswerOwner::runReleaseSeat(throwing, QStringLiteral("accept_failed"), QStringLiteral("c"))),
              false);
    EXPECT_EQ(left, QStringList{QStringLiteral("a")});
}

} // namespace
} // namespace tolvik
