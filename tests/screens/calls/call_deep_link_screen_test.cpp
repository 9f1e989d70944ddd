#include "screens/calls/call_deep_link_screen.h"

#include "utils/async/completer.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/incoming_call_views.h"

#include "support/fakes/fake_call_engine.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace tolvik {
namespace call_deep_link_screen_test {

// The link page of session "s-1" over recording fakes, shown in a window of its own.
struct LinkPageRig
{
    test::FakeClock clock;
    test::FakeCallEngine engine;
    std::optional<QString> user = QStringLiteral("user-me");
    QStringList navigated;
    int dialogs = 0;
    std::unique_ptr<CallDeepLinkScreen> screen;

    explicit LinkPageRig(QHash<QString, QString> query = {}, CallAnswerCoordinator* answers = nullptr)
    {
        screen = std::make_unique<CallDeepLinkScreen>(
            CallDeepLinkArgs::fromLink(QStringLiteral("s-1"), query),
            CallDeepLinkPorts{clock, answers ? *answers : *engine.answers, *engine.systemCalls, *engine.navigator,
                              [](const QString&) { return false; }, [] { return false; },
                              [this] { return user; }, [this](const QString& to) { navigated << to; },
                              [this]() -> QCoro::Task<void> {
                                  ++dialogs;
                                  co_return;
                              },
                              [](const QString&) {}});
        screen->resize(800, 700);
    }
    // Shows the page and lets the first frame pass, which starts the answer.
    void show()
    {
        screen->show();
        QTest::qWait(0);
        QTest::qWait(0);
    }
    QStringList log() const { return engine.log->lines; }
};

void clickOn(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTest::qWait(0);
}

TEST(CallDeepLinkScreen, TheCardAsksOverTheConnectingViewAndOnlyAcceptAnswers)
{
    // Shown: the connecting view with the card over it, and nothing answered however long it waits.
    {
        LinkPageRig rig({{QStringLiteral("caller_name"), QStringLiteral("Ana Lee")}});
        rig.engine.answers->outcome.kind = AcceptOutcome::Kind::joinable;
        EXPECT_FALSE(rig.screen->card()->isVisibleTo(rig.screen.get())) << "nothing asks before the first frame";
        rig.show();
        EXPECT_TRUE(rig.screen->connectingView()->isVisible());
        ASSERT_TRUE(rig.screen->card()->isVisible());
        EXPECT_EQ(rig.screen->card()->inputs().callerName, QStringLiteral("Ana Lee"));
        EXPECT_TRUE(rig.screen->card()->geometry().top() < rig.screen->height() / 2) << "pinned to the top";
        rig.clock.advanceMs(60000);
        EXPECT_TRUE(rig.log().isEmpty());
        clickOn(rig.screen->card()->acceptButton());
        EXPECT_EQ(rig.log(), (QStringList{QStringLiteral("system.accepted s-1"),
                                          QStringLiteral("answers.accept s-1 deepLink -"),
                                          QStringLiteral("nav.open  Ana Lee voice -")}));
        EXPECT_FALSE(rig.screen->card()->isVisible()) << "the card goes once it was answered";
    }
    // Decline on the card, and the connecting view's end button, each leave for "/chats" unanswered.
    for (const bool endButton : {false, true}) {
        SCOPED_TRACE(endButton);
        LinkPageRig rig;
        rig.show();
        clickOn(endButton ? static_cast<QWidget*>(rig.screen->connectingView()->cancelButton())
                          : static_cast<QWidget*>(rig.screen->card()->declineButton()));
        EXPECT_TRUE(rig.log().isEmpty());
        EXPECT_EQ(rig.navigated, QStringList{QStringLiteral("/chats")});
        EXPECT_FALSE(rig.screen->card()->isVisible());
    }
}

// An answer that stays in flight until the test completes it; gives-up are counted.
class HeldAnswers final : public CallAnswerCoordinator
{
public:
    QCoro::Task<AcceptOutcome> accept(QString, AcceptSurface, std::optional<QString>) override
    {
        co_return co_await pending.task();
    }
    void abandon(QString callId) override { abandoned << callId; }
    Completer<AcceptOutcome> pending;
    QStringList abandoned;
};

TEST(CallDeepLinkScreen, TheEndButtonGivesUpAnAnswerInFlight)
{
    HeldAnswers held;
    LinkPageRig rig({}, &held);
    rig.engine.systemCalls->presenting = QStringLiteral("s-1");
    rig.show();
    ASSERT_EQ(rig.screen->answer().phase(), CallDeepLinkAnswer::Phase::answering);
    clickOn(rig.screen->connectingView()->cancelButton());
    EXPECT_EQ(held.abandoned, QStringList{QStringLiteral("s-1")});
    EXPECT_EQ(rig.navigated, QStringList{QStringLiteral("/chats")});
    AcceptOutcome joinable;
    joinable.kind = AcceptOutcome::Kind::joinable;
    held.pending.complete(joinable);
    QTest::qWait(0);
    EXPECT_FALSE(rig.log().join(u'|').contains(QStringLiteral("nav.open"))) << "nothing opens after the end";
}

TEST(CallDeepLinkScreen, ThisDevicesOwnRingAnswersWithoutTheCard)
{
    LinkPageRig rig;
    rig.engine.systemCalls->presenting = QStringLiteral("s-1");
    rig.engine.answers->outcome.kind = AcceptOutcome::Kind::joinable;
    rig.show();
    EXPECT_FALSE(rig.screen->card()->isVisible());
    EXPECT_EQ(rig.log().value(1), QStringLiteral("answers.accept s-1 deepLink -"));
}

TEST(CallDeepLinkScreen, ASignInRestoredWithinTheWaitBringsTheCard)
{
    LinkPageRig rig;
    rig.user.reset();
    rig.show();
    EXPECT_FALSE(rig.screen->card()->isVisible());
    rig.clock.advanceMs(3000);
    rig.user = QStringLiteral("user-me");
    rig.screen->signInChanged();
    QTest::qWait(0);
    EXPECT_TRUE(rig.screen->card()->isVisible());
    rig.clock.advanceMs(5000);
    EXPECT_TRUE(rig.navigated.isEmpty()) << "no \"/auth\" once signed in";
}

} // namespace call_deep_link_screen_test
} // namespace tolvik
