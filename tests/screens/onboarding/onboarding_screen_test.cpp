#include "screens/onboarding/onboarding_screen.h"

#include "core/onboarding/onboarding_chat_controller.h"
#include "dev_backend.h"
#include "providers/onboarding/onboarding_notifier.h"
#include "providers/state/state_container.h"
#include "services/auth/web_authn_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fakes/recording_analytics.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/onboarding/ascii_animation_panel.h"
#include "widgets/onboarding/onboarding_chat_parts.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A device that can make passkeys, answering a fixed credential.
class OnboardingScreenPasskeys final : public PasskeyPlatform
{
public:
    bool isSupported() const override { return true; }
    QCoro::Task<Json> createPasskey(Json) override { co_return Json{{"id", "cred-1"}}; }
    QCoro::Task<Json> assertPasskey(Json) override { co_return Json{{"id", "cred-1"}, {"signature", "s"}}; }
};

class OnboardingScreenTest : public ::testing::Test
{
protected:
    void open(std::shared_ptr<PasskeyPlatform> platform = nullptr)
    {
        // The page's record holder speaks as Ada: the stand-in keeps what it is sent.
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{onboardingStateProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<OnboardingNotifier>(OnboardingService::of(ada.session()), analytics);
            })});
        OnboardingScreenDeps deps;
        const QString base = process.backend().baseUrl().toString();
        deps.passkeys = std::make_shared<WebAuthnService>(std::move(platform), &keychain, [base] { return base; });
        deps.scheduler = &clock;
        deps.clock = &clock;
        deps.backendUrl = [base] { return base; };
        deps.signIn = [this](QString access, std::optional<QString>) -> QCoro::Task<void> {
            signedInWith << access;
            co_return;
        };
        screen = std::make_unique<OnboardingScreen>(*scope, [this](const QString& to) { visited << to; }, std::move(deps));
        screen->resize(1000, 700);
        screen->show();
        QApplication::processEvents();
    }
    ~OnboardingScreenTest() override
    {
        screen.reset();
        scope.reset();
    }
    // Lets the script's time pass while the network answers.
    bool runUntil(const std::function<bool()>& done, int capMs = 10000)
    {
        return test::pumpUntil(
            [&] {
                clock.advanceMs(100);
                QApplication::processEvents();
                return done();
            },
            capMs);
    }
    bool shows(const QString& line)
    {
        return screen->shownLines().contains(line);
    }
    QLineEdit* field() { return screen->findChild<QLineEdit*>(QStringLiteral("onboardingField")); }
    void enter(const QString& text)
    {
        field()->setFocus();
        QTest::keyClicks(field(), text);
        QTest::keyClick(field(), Qt::Key_Return);
        QApplication::processEvents();
    }
    bool atUsernamePrompt()
    {
        return screen->inputHint() == QLatin1String(OnboardingScripts::kUsernameHint) && field()->isEnabled();
    }
    int requestsTo(const char* path) { return process.backend()->requestsTo(QString::fromLatin1(path)).size(); }

    test::FakeClock clock;
    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::FakeSecureStore keychain;
    test::RecordingAnalytics analytics;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<OnboardingScreen> screen;
    QStringList visited;
    QStringList signedInWith;
};

TEST_F(OnboardingScreenTest, WithoutPasskeysTheNameIsCheckedButNothingIsRegistered)
{
    open();
    ASSERT_TRUE(runUntil([this] { return atUsernamePrompt(); }));
    EXPECT_EQ(screen->shownLines(), (QStringList{QStringLiteral("Hello."), QStringLiteral("I am Zimo."),
                                                 QStringLiteral("Choose a name for yourself.")}));
    EXPECT_EQ(screen->artPanel()->phase(), OnboardingPhase::zimo_present);

    // Spaces alone: nothing happens and the field keeps them.
    enter(QStringLiteral("   "));
    EXPECT_EQ(field()->text(), QStringLiteral("   "));
    EXPECT_EQ(requestsTo("/api/v1/auth/username/check"), 0);
    field()->clear();

    enter(QStringLiteral("  Alice "));
    EXPECT_TRUE(field()->text().isEmpty());
    ASSERT_TRUE(runUntil([this] { return shows(QString::fromLatin1(OnboardingScreen::kUseEmail)); }));
    const auto checks = process.backend()->requestsTo(QStringLiteral("/api/v1/auth/username/check"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(Json::parse(checks.first().body.toStdString()), (Json{{"username", "alice"}}));
    const QStringList lines = screen->shownLines();
    EXPECT_EQ(lines.mid(3), (QStringList{QStringLiteral("alice"), QStringLiteral("Welcome, alice."),
                                         QStringLiteral("Let's secure your identity."),
                                         QString::fromLatin1(OnboardingScreen::kNoPasskeys),
                                         QString::fromLatin1(OnboardingScreen::kUseEmail)}));
    // No account, no reserved name, no sign-in.
    EXPECT_EQ(requestsTo("/api/v1/auth/register"), 0);
    EXPECT_EQ(requestsTo("/api/v1/auth/webauthn/register/start"), 0);
    EXPECT_TRUE(signedInWith.isEmpty());
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(screen->username(), std::nullopt);

    auto* email = screen->findChild<AppButton*>(QStringLiteral("onboardingEmailLogin"));
    ASSERT_TRUE(email && email->isVisible());
    QTest::mouseClick(email, Qt::LeftButton, {}, email->rect().center());
    EXPECT_EQ(visited, QStringList{QStringLiteral("/auth")});
}

TEST_F(OnboardingScreenTest, ATakenNameAsksAgainAndTheNextTextIsANewName)
{
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/auth/username/check"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"available", false}}));
    open();
    ASSERT_TRUE(runUntil([this] { return atUsernamePrompt(); }));
    enter(QStringLiteral("Bob"));
    ASSERT_TRUE(runUntil([this] { return shows(QStringLiteral("That name is taken. Choose another.")); }));
    EXPECT_TRUE(atUsernamePrompt());
    EXPECT_EQ(screen->username(), std::nullopt);
    enter(QStringLiteral("Carol"));
    ASSERT_TRUE(runUntil([this] { return shows(QStringLiteral("Welcome, carol.")); }));
    EXPECT_EQ(requestsTo("/api/v1/auth/username/check"), 2);
}

TEST_F(OnboardingScreenTest, WithPasskeysTheFirstRunEndsOnTasksAndAnalyticsNeverHearTheName)
{
    open(std::make_shared<OnboardingScreenPasskeys>());
    ASSERT_TRUE(runUntil([this] { return atUsernamePrompt(); }));
    enter(QStringLiteral("Dana"));
    ASSERT_TRUE(runUntil([this] { return screen->inputHint() == QLatin1String(OnboardingScripts::kCompanionHint); }, 20000));
    EXPECT_EQ(requestsTo("/api/v1/auth/register"), 1);
    EXPECT_EQ(signedInWith.size(), 1);
    EXPECT_TRUE(shows(QStringLiteral("Identity secured.")));
    EXPECT_TRUE(shows(QStringLiteral("Give it 7 days.")));
    EXPECT_EQ(screen->artPanel()->phase(), OnboardingPhase::baby_wendo);

    enter(QStringLiteral("  Pip "));
    ASSERT_TRUE(runUntil([this] { return screen->options().has_value(); }, 20000));
    EXPECT_TRUE(shows(QStringLiteral("Pip. Good. Take care of each other.")));
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_EQ(screen->artPanel()->phase(), OnboardingPhase::wendo_idle);
    for (const QString& answer : {QStringLiteral("Yes!"), QStringLiteral("Later"), QStringLiteral("Sounds good")}) {
        ASSERT_TRUE(runUntil([this, answer] { return screen->options() && screen->options()->contains(answer); }, 20000));
        OnboardingOptionChip* chosen = nullptr;
        for (auto* chip : screen->findChildren<OnboardingOptionChip*>())
            if (chip->option() == answer)
                chosen = chip;
        ASSERT_TRUE(chosen);
        QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
        ASSERT_TRUE(test::pumpUntil([this, answer] { return screen->shownLines().last() == answer; }));
        EXPECT_FALSE(screen->options().has_value());
    }
    ASSERT_TRUE(runUntil([this] { return !visited.isEmpty(); }, 20000));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});

    const auto record = test::waitForTask(OnboardingService::of(ada.session()).getState());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->companionName, QStringLiteral("Pip"));
    EXPECT_EQ(requestsTo("/api/v1/onboarding/seed"), 0); // nobody is signed in on this window
    EXPECT_EQ(analytics.events(),
              (QStringList{QStringLiteral("onboarding_started"), QStringLiteral("onboarding_companion_named")}));
    for (const auto& call : analytics.calls())
        EXPECT_EQ(QString::fromStdString(call.properties.dump()).indexOf(QStringLiteral("Pip")), -1);
}

TEST_F(OnboardingScreenTest, AReturningUserIsRecognisedOrAskedForANameAgain)
{
    // Zed's passkey, registered on this device before.
    auto platform = std::make_shared<OnboardingScreenPasskeys>();
    const QString base = process.backend().baseUrl().toString();
    WebAuthnService device(platform, &keychain, [base] { return base; });
    ASSERT_TRUE(test::waitForTask(device.registerWithPasskey(QStringLiteral("zed"))).accessToken);

    open(platform);
    ASSERT_TRUE(runUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
    EXPECT_EQ(screen->shownLines(), (QStringList{QStringLiteral("Verifying..."), QStringLiteral("Welcome back, zed.")}));
    EXPECT_EQ(signedInWith.size(), 1);
    EXPECT_TRUE(screen->isBusy());
    // The intro never played, so the panel never left its empty art.
    EXPECT_EQ(screen->artPanel()->phase(), OnboardingPhase::empty);

    // A name this device remembers that the backend does not know.
    screen.reset();
    visited.clear();
    keychain.put(QString::fromLatin1(WebAuthnService::kUsernameKey), QStringLiteral("ghost"));
    open(platform);
    ASSERT_TRUE(runUntil([this] { return atUsernamePrompt(); }));
    EXPECT_EQ(screen->shownLines(), (QStringList{QStringLiteral("Verifying..."),
                                                 QStringLiteral("I don't recognize that identity on this device."),
                                                 QStringLiteral("Choose a name for yourself.")}));
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(screen->artPanel()->phase(), OnboardingPhase::empty);
    EXPECT_EQ(signedInWith.size(), 1);
    enter(QStringLiteral("Yan"));
    ASSERT_TRUE(runUntil([this] { return shows(QStringLiteral("Welcome, yan.")); }));
    EXPECT_TRUE(visited.isEmpty());
}

TEST_F(OnboardingScreenTest, TheLayoutStacksAtEightHundredAndTheNewPanelStartsEmpty)
{
    open();
    ASSERT_TRUE(runUntil([this] { return screen->artPanel()->phase() == OnboardingPhase::zimo_present; }));
    EXPECT_FALSE(screen->isStacked());
    EXPECT_GT(screen->artPanel()->height(), OnboardingScreen::kStackedArtHeight);
    screen->resize(OnboardingScreen::kStackedWidth, 700);
    QApplication::processEvents();
    EXPECT_TRUE(screen->isStacked());
    EXPECT_EQ(screen->artPanel()->height(), OnboardingScreen::kStackedArtHeight);
    EXPECT_EQ(screen->artPanel()->phase(), OnboardingPhase::empty);
    EXPECT_TRUE(screen->artPanel()->art().isEmpty());
}

TEST_F(OnboardingScreenTest, ClosingThePageStopsItsScript)
{
    open();
    runUntil([this] { return screen->isTyping(); });
    QPointer<OnboardingChatController> controller(&screen->controller());
    screen.reset();
    clock.advanceMs(60000);
    QApplication::processEvents();
    EXPECT_FALSE(controller);
    EXPECT_TRUE(visited.isEmpty());
}

} // namespace
} // namespace tolvik
