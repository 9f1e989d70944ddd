#include "providers/calls/call_deep_link.h"

#include "support/fakes/fake_call_engine.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace tolvik {
namespace call_deep_link_test {

// A link answer over recording fakes; the user, what the overlay shows and the dialog are the
// test's to set.
struct LinkRig
{
    test::FakeClock clock;
    test::FakeCallEngine engine;
    std::optional<QString> user = QStringLiteral("user-me");
    bool shown = false;
    bool canPop = true;
    QStringList navigated;
    QStringList notices;
    int pops = 0;
    int dialogs = 0;
    std::unique_ptr<CallDeepLinkAnswer> answer;

    explicit LinkRig(QHash<QString, QString> query = {})
    {
        answer = std::make_unique<CallDeepLinkAnswer>(
            CallDeepLinkArgs::fromLink(QStringLiteral("s-1"), query),
            CallDeepLinkPorts{clock, *engine.answers, *engine.systemCalls, *engine.navigator,
                              [this](const QString&) { return shown; },
                              [this] {
                                  if (canPop)
                                      ++pops;
                                  return canPop;
                              },
                              [this] { return user; }, [this](const QString& to) { navigated << to; },
                              [this]() -> QCoro::Task<void> {
                                  ++dialogs;
                                  co_return;
                              },
                              [this](const QString& code) { notices << code; }});
    }
    QStringList log() const { return engine.log->lines; }
};

TEST(CallDeepLinkArgs, TheQueryNamesTheCallerAndItsKind)
{
    struct Case
    {
        const char* name;
        QHash<QString, QString> query;
        CallDeepLinkArgs expected;
    };
    const Case cases[] = {
        {"bare", {}, {QStringLiteral("s-1"), QString(), QStringLiteral("Caller"), std::nullopt, false}},
        {"full",
         {{QStringLiteral("caller_id"), QStringLiteral("u-ana")},
          {QStringLiteral("caller_name"), QStringLiteral("Ana Lee")},
          {QStringLiteral("caller_avatar_url"), QStringLiteral("https://cdn.test/a.png")},
          {QStringLiteral("call_type"), QStringLiteral("video")}},
         {QStringLiteral("s-1"), QStringLiteral("u-ana"), QStringLiteral("Ana Lee"),
          QStringLiteral("https://cdn.test/a.png"), true}},
        {"blank name, other kind",
         {{QStringLiteral("caller_name"), QStringLiteral("  ")}, {QStringLiteral("call_type"), QStringLiteral("VIDEO")}},
         {QStringLiteral("s-1"), QString(), QStringLiteral("Caller"), std::nullopt, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallDeepLinkArgs::fromLink(QStringLiteral("s-1"), c.query), c.expected);
    }
}

TEST(CallDeepLinkAnswer, NothingIsAnsweredBeforeAcceptUnlessThisDeviceRingsForTheCall)
{
    // A link from outside: the card asks, and Decline leaves without answering.
    {
        LinkRig rig({{QStringLiteral("caller_name"), QStringLiteral("Ana Lee")}});
        auto run = test::followTask(rig.answer->start());
        EXPECT_EQ(rig.answer->phase(), CallDeepLinkAnswer::Phase::asking);
        rig.clock.advanceMs(60000);
        EXPECT_TRUE(rig.log().isEmpty());
        rig.answer->decline();
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
        EXPECT_TRUE(rig.log().isEmpty());
        EXPECT_EQ(rig.navigated, QStringList{QStringLiteral("/chats")});
    }
    // Accept answers on the link's surface and opens the call with the link's caller.
    {
        LinkRig rig({{QStringLiteral("caller_id"), QStringLiteral("u-ana")},
                     {QStringLiteral("call_type"), QStringLiteral("video")}});
        rig.engine.answers->outcome.kind = AcceptOutcome::Kind::joinable;
        auto run = test::followTask(rig.answer->start());
        rig.answer->accept();
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
        EXPECT_EQ(rig.log(), (QStringList{QStringLiteral("system.accepted s-1"),
                                          QStringLiteral("answers.accept s-1 deepLink -"),
                                          QStringLiteral("nav.open u-ana Caller video -")}));
        EXPECT_EQ(rig.answer->phase(), CallDeepLinkAnswer::Phase::done);
    }
    // This device's own ring for the call led here: the answer goes at once.
    {
        LinkRig rig;
        rig.engine.systemCalls->presenting = QStringLiteral("s-1");
        rig.engine.answers->outcome.kind = AcceptOutcome::Kind::joinable;
        auto run = test::followTask(rig.answer->start());
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
        EXPECT_EQ(rig.log().value(1), QStringLiteral("answers.accept s-1 deepLink -"));
    }
    // The screen goes while the card asks: no consent, nothing answered, nowhere to go.
    {
        LinkRig rig;
        auto run = test::followTask(rig.answer->start());
        rig.answer->unmount();
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
        EXPECT_TRUE(rig.log().isEmpty());
        EXPECT_TRUE(rig.navigated.isEmpty());
    }
}

TEST(CallDeepLinkAnswer, ACallAlreadyOnScreenOrMinimisedIsNotAnsweredAgain)
{
    for (const bool canPop : {true, false}) {
        SCOPED_TRACE(canPop);
        LinkRig rig;
        rig.shown = true;
        rig.canPop = canPop;
        rig.engine.systemCalls->presenting = QStringLiteral("s-1");
        auto run = test::followTask(rig.answer->start());
        EXPECT_TRUE(run->done);
        EXPECT_TRUE(rig.log().isEmpty());
        EXPECT_EQ(rig.pops, canPop ? 1 : 0);
        EXPECT_FALSE(rig.answer->busy());
    }
}

TEST(CallDeepLinkAnswer, ASignInBeingRestoredIsAwaitedFiveSecondsThenTheUserSignsIn)
{
    // Nobody within 5 s: "/auth".
    {
        LinkRig rig;
        rig.user.reset();
        auto run = test::followTask(rig.answer->start());
        rig.clock.advanceMs(4999);
        EXPECT_TRUE(rig.navigated.isEmpty());
        rig.clock.advanceMs(1);
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
        EXPECT_EQ(rig.navigated, QStringList{QStringLiteral("/auth")});
        EXPECT_TRUE(rig.log().isEmpty());
    }
    // Restored within the wait: the ring card asks, "/auth" never comes.
    {
        LinkRig rig;
        rig.user.reset();
        auto run = test::followTask(rig.answer->start());
        rig.clock.advanceMs(3000);
        rig.answer->signInChanged(); // a change without a user is not the end of the wait
        EXPECT_EQ(rig.answer->phase(), CallDeepLinkAnswer::Phase::waitingForSignIn);
        rig.user = QStringLiteral("user-me");
        rig.answer->signInChanged();
        QTest::qWait(0);
        EXPECT_EQ(rig.answer->phase(), CallDeepLinkAnswer::Phase::asking);
        rig.clock.advanceMs(10000);
        EXPECT_TRUE(rig.navigated.isEmpty());
        rig.answer->decline();
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
    }
}

TEST(CallDeepLinkAnswer, EachOutcomeEndsTheWayItShould)
{
    struct Case
    {
        const char* name;
        AcceptOutcome::Kind kind;
        bool unmountFirst;
        QStringList navigated;
        int dialogs;
        QStringList notices;
        CallDeepLinkAnswer::Phase phase;
    };
    const Case cases[] = {
        // The notification answered first: the link does nothing more.
        {"already claimed", AcceptOutcome::Kind::alreadyClaimed, false, {}, 0, {}, CallDeepLinkAnswer::Phase::idle},
        {"abandoned", AcceptOutcome::Kind::abandoned, false, {}, 0, {}, CallDeepLinkAnswer::Phase::idle},
        {"failed", AcceptOutcome::Kind::failed, false, {QStringLiteral("/chats")}, 1, {},
         CallDeepLinkAnswer::Phase::done},
        {"failed after the screen went", AcceptOutcome::Kind::failed, true, {}, 0, {QStringLiteral("mic_denied")},
         CallDeepLinkAnswer::Phase::done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.engine.systemCalls->presenting = QStringLiteral("s-1");
        rig.engine.answers->outcome.kind = c.kind;
        rig.engine.answers->outcome.errorCode = QStringLiteral("mic_denied");
        // The answer lands after the screen went when it is unmounted as the answer starts.
        if (c.unmountFirst)
            QObject::connect(rig.answer.get(), &CallDeepLinkAnswer::changed, rig.answer.get(), [&rig] {
                if (rig.answer->phase() == CallDeepLinkAnswer::Phase::answering)
                    rig.answer->unmount();
            });
        auto run = test::followTask(rig.answer->start());
        QTest::qWait(0);
        EXPECT_TRUE(run->done);
        EXPECT_FALSE(run->error);
        EXPECT_EQ(rig.navigated, c.navigated);
        EXPECT_EQ(rig.dialogs, c.dialogs);
        EXPECT_EQ(rig.notices, c.notices);
        EXPECT_EQ(rig.answer->phase(), c.phase);
        EXPECT_FALSE(rig.log().join(u'\n').contains(QStringLiteral("nav.open")));
        EXPECT_FALSE(rig.answer->busy());
    }
}

TEST(CallDeepLinkAnswer, ASecondStartWhileOneRunsIsIgnoredAndAGoneAnswerIsSafe)
{
    LinkRig rig;
    auto first = test::followTask(rig.answer->start());
    auto second = test::followTask(rig.answer->start());
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(first->done);
    rig.answer.reset(); // the screen and its answer go while the card asks
    QTest::qWait(0);
    EXPECT_TRUE(rig.log().isEmpty());
    EXPECT_TRUE(rig.navigated.isEmpty());
}

} // namespace call_deep_link_test
} // namespace tolvik
