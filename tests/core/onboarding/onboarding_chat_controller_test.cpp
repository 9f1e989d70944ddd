#include "core/onboarding/onboarding_chat_controller.h"

#include "support/fakes/fake_clock.h"
#include "utils/async/spawn.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Everything the controller publishes, in order, as one log.
class OnboardingChatControllerTest : public ::testing::Test
{
protected:
    OnboardingChatControllerTest()
    {
        QObject::connect(&controller, &OnboardingChatController::messageAdded, &controller,
                         [this](const OnboardingChatMessage& line) {
                             log << (line.isUser ? QStringLiteral("user:") : QStringLiteral("line:")) + line.text;
                         });
        QObject::connect(&controller, &OnboardingChatController::typingChanged, &controller,
                         [this](bool on) { log << (on ? QStringLiteral("typing") : QStringLiteral("typed")); });
        QObject::connect(&controller, &OnboardingChatController::waitingForInputChanged, &controller,
                         [this](const std::optional<QString>& hint) { log << QStringLiteral("hint:") + hint.value_or("-"); });
        QObject::connect(&controller, &OnboardingChatController::optionsChanged, &controller,
                         [this](const std::optional<QStringList>& options) {
                             log << QStringLiteral("options:") + (options ? options->join(u'|') : QStringLiteral("-"));
                         });
        QObject::connect(&controller, &OnboardingChatController::phaseReached, &controller,
                         [this](OnboardingPhase phase) { log << onboardingPhaseName(phase); });
    }

    void advance(qint64 ms)
    {
        clock.advanceMs(ms);
        QCoreApplication::processEvents();
    }
    QStringList take() { return std::exchange(log, {}); }
    void play(QCoro::Task<void> task)
    {
        spawn(std::move(task), "a test script");
        QCoreApplication::processEvents();
    }

    test::FakeClock clock;
    OnboardingChatController controller{clock};
    QStringList log;
};

TEST_F(OnboardingChatControllerTest, TheIntroTypesEachLineAndWaitsForTheUsername)
{
    play(controller.runIntroScript());
    EXPECT_EQ(take(), QStringList{QStringLiteral("OnboardingPhase.stars")});
    advance(1500);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("OnboardingPhase.zimo_forming"), QStringLiteral("typing")}));
    advance(1999);
    EXPECT_TRUE(take().isEmpty());
    advance(1);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("typed"), QStringLiteral("line:Hello."),
                                   QStringLiteral("OnboardingPhase.zimo_present"), QStringLiteral("typing")}));
    advance(1500 + 1000);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("typed"), QStringLiteral("line:I am Zimo."), QStringLiteral("typing"),
                                   QStringLiteral("typed"), QStringLiteral("line:Choose a name for yourself."),
                                   QStringLiteral("hint:Type your username...")}));
    EXPECT_TRUE(controller.isWaiting());
    EXPECT_TRUE(controller.isPlaying());

    controller.submitInput(QStringLiteral("alice"));
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), (QStringList{QStringLiteral("hint:-"), QStringLiteral("options:-")}));
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.messages().size(), 3); // the answer is not echoed by the wait itself
}

TEST_F(OnboardingChatControllerTest, ASecondScriptWhilePlayingIsDroppedNotQueued)
{
    play(controller.runReturningUser(QStringLiteral("ann")));
    play(controller.runScript(OnboardingScripts::egg()));
    advance(1000);
    advance(60000);
    QStringList lines;
    for (const OnboardingChatMessage& line : controller.messages())
        lines << line.text;
    EXPECT_EQ(lines, QStringList{QStringLiteral("Welcome back, ann.")});
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(OnboardingChatControllerTest, AnswersWithoutAWaitAndOptionLines)
{
    controller.submitInput(QStringLiteral("hello"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(take().isEmpty());
    EXPECT_TRUE(controller.messages().isEmpty());

    // An option still echoes as the user's line with no wait.
    controller.submitOption(QStringLiteral("Yes!"));
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), QStringList{QStringLiteral("user:Yes!")});

    // An option line shows after twice its delay, typing off and at once on between.
    ScriptMessage question;
    question.speaker = Speaker::wendo;
    question.text = QStringLiteral("Can I watch your screen?");
    question.delayMs = 1000;
    question.options = QStringList{QStringLiteral("Yes!"), QStringLiteral("Not now")};
    play(controller.runScript({question}));
    advance(1000);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("typing"), QStringLiteral("typed"), QStringLiteral("typing")}));
    advance(1000);
    EXPECT_EQ(take(), (QStringList{QStringLiteral("typed"), QStringLiteral("line:Can I watch your screen?"),
                                   QStringLiteral("options:Yes!|Not now")}));
    controller.submitOption(QStringLiteral("Not now"));
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), (QStringList{QStringLiteral("user:Not now"), QStringLiteral("hint:-"), QStringLiteral("options:-")}));
    EXPECT_FALSE(controller.isPlaying());
}

TEST_F(OnboardingChatControllerTest, AWaitWithoutAHintOffersTypeAndThePasskeyMarkerEndsItsScript)
{
    ScriptMessage ask;
    ask.speaker = Speaker::zimo;
    ask.text = QStringLiteral("Anything?");
    ask.waitsForInput = true;
    play(controller.runScript({ask}));
    advance(0);
    EXPECT_EQ(take().last(), QStringLiteral("hint:Type..."));
    controller.submitInput(QStringLiteral("x"));
    QCoreApplication::processEvents();
    take();

    play(controller.runAfterUsername(QStringLiteral("alice")));
    advance(1500 + 1200 + 499);
    EXPECT_EQ(controller.messages().last().text, QStringLiteral("Let's secure your identity."));
    advance(1);
    const OnboardingChatMessage marker = controller.messages().last();
    EXPECT_EQ(marker.text, QStringLiteral("PASSKEY_PROMPT"));
    EXPECT_EQ(marker.speaker, Speaker::system);
    EXPECT_FALSE(marker.isUser);
    EXPECT_TRUE(OnboardingScripts::isMarker(marker));
    EXPECT_FALSE(controller.isPlaying());
    const QStringList heard = take();
    EXPECT_EQ(heard.first(), QStringLiteral("user:alice"));
    EXPECT_EQ(heard.last(), QStringLiteral("line:PASSKEY_PROMPT"));
}

TEST_F(OnboardingChatControllerTest, DisposingStopsAScriptInADelayOrAWait)
{
    play(controller.runEggScript());
    advance(700);
    controller.dispose();
    advance(60000);
    EXPECT_TRUE(controller.messages().isEmpty());
    EXPECT_FALSE(controller.isPlaying());

    OnboardingChatController other(clock);
    QStringList lines;
    QObject::connect(&other, &OnboardingChatController::messageAdded, &other,
                     [&lines](const OnboardingChatMessage& line) { lines << line.text; });
    spawn(other.runHatchScript(), "hatch");
    clock.advanceMs(3000 + 2000 + 1500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(other.isWaiting());
    other.dispose();
    other.addZimoMessage(QStringLiteral("late"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(other.isPlaying());
    EXPECT_FALSE(other.isWaiting());
    EXPECT_EQ(lines, QStringList{QStringLiteral("Give it a name.")});
}

TEST_F(OnboardingChatControllerTest, AControllerDestroyedInADelayLeavesTheScriptNothingToTouch)
{
    auto doomed = std::make_unique<OnboardingChatController>(clock);
    spawn(doomed->runEggScript(), "egg");
    clock.advanceMs(100);
    doomed.reset();
    clock.advanceMs(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
} // namespace tolvik
