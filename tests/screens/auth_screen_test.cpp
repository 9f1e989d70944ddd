#include "support/auth_provider_override.h"
#include "support/pump_until.h"
#include "screens/auth/auth_screen.h"

#include "core/config/app_constants.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/auth/password_field.h"
#include "screens/auth/password_strength_indicator.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/tracking_transport.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/fakes/fake_secure_store.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class AuthScreenTest : public ::testing::Test
{
protected:
    AuthScreenTest()
    {
        client = test::hostedAuthClientOverStandIn(backend, storage);
        auto service = std::make_shared<SupabaseAuthService>(client.get());
        connectivity = new test::FakeConnectivitySource();
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                      connectivityProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<ConnectivityNotifier>(
                              std::unique_ptr<ConnectivitySource>(connectivity));
                      }),
                  });
        screen = std::make_unique<AuthScreen>(*scope, [this](const QString& to) { visited.append(to); });
        screen->resize(600, 900);
        screen->show();
        QCoreApplication::processEvents();
    }
    ~AuthScreenTest() override
    {
        screen.reset();
        scope.reset();
        test::hideFromProcess(*client);
        // What hostedAuthClientOverStandIn pointed at the stand-in.
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    AuthNotifier& auth() { return scope->read(authProvider); }
    template <typename T>
    T* find(const char* name)
    {
        auto* found = screen->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    AppInput* input(const char* name) { return find<AppInput>(name); }
    QLineEdit* line(AppInput* field) { return qobject_cast<QLineEdit*>(field->editor()); }
    PasswordField* password() { return find<PasswordField>("authPasswordField"); }
    PasswordField* confirm() { return find<PasswordField>("authConfirmPasswordField"); }
    QString errorOf(AppInput* field)
    {
        auto* label = qobject_cast<QLabel*>(field->errorLine());
        return label && field->errorLine()->isVisibleTo(screen.get()) ? label->text() : QString();
    }
    void type(AppInput* field, const QString& text)
    {
        line(field)->setFocus();
        QTest::keyClicks(line(field), text);
    }
    void press(const char* name)
    {
        auto* button = find<QWidget>(name);
        ASSERT_TRUE(button->isVisibleTo(screen.get())) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
    }
    void goOffline()
    {
        connectivity->current = {ConnectivityResult::none};
        auto& online = scope->read(connectivityProvider);
        connectivity->change({ConnectivityResult::none});
        ASSERT_TRUE(test::pumpUntil([&online] { return !online.state(); }));
    }
    int authRequests()
    {
        int n = 0;
        for (const auto& request : backend->requestLog())
            n += request.path.startsWith(QLatin1String("/auth/v1")) ? 1 : 0;
        return n;
    }
    QByteArray lastBodyTo(const QString& path)
    {
        QByteArray body;
        for (const auto& request : backend->requestLog())
            if (request.path == path)
                body = request.body;
        return body;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::TrackingTransport transport;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    std::unique_ptr<HostedAuthClient> client;
    test::FakeConnectivitySource* connectivity = nullptr;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<AuthScreen> screen;
    QStringList visited;
};

TEST_F(AuthScreenTest, OfflineSignInAndSignUpShowTheNoticeAndSendNothing)
{
    goOffline();
    backend->clearRequestLog();
    // Not validated either: empty fields get no messages.
    press("authSubmitButton");
    EXPECT_EQ(screen->noticeText(), QStringLiteral("Turn on internet"));
    EXPECT_TRUE(errorOf(input("authEmailField")).isEmpty());

    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    type(password()->input(), QStringLiteral("Secret1!x"));
    press("authSubmitButton");
    press("authSignUpModeButton");
    type(input("authDisplayNameField"), QStringLiteral("Ada"));
    type(password()->input(), QStringLiteral("Secret1!x"));
    type(confirm()->input(), QStringLiteral("Secret1!x"));
    press("authSubmitButton");
    EXPECT_EQ(screen->noticeText(), QStringLiteral("Turn on internet"));
    ASSERT_TRUE(transport.waitUntilIdle());
    EXPECT_EQ(transport.started(), 0);
    EXPECT_EQ(authRequests(), 0);
    EXPECT_FALSE(auth().state().isSigningIn);

    // Gone after three seconds.
    clock.advanceMs(AuthScreen::kOfflineNoticeMs - 1);
    EXPECT_FALSE(screen->noticeText().isEmpty());
    clock.advanceMs(1);
    EXPECT_TRUE(screen->noticeText().isEmpty());
}

TEST_F(AuthScreenTest, EmailFieldsDropWhiteSpaceTypedOrPasted)
{
    AppInput* email = input("authEmailField");
    type(email, QStringLiteral("a b@c.com"));
    EXPECT_EQ(email->text(), QStringLiteral("ab@c.com"));
    line(email)->clear();
    line(email)->insert(QStringLiteral(" x y@z.org\t"));
    EXPECT_EQ(email->text(), QStringLiteral("xy@z.org"));

    press("authForgotPasswordButton");
    AppInput* reset = input("authResetEmailField");
    EXPECT_EQ(reset->text(), QStringLiteral("xy@z.org"));
    type(reset, QStringLiteral(" q"));
    EXPECT_EQ(reset->text(), QStringLiteral("xy@z.orgq"));
}

TEST_F(AuthScreenTest, SignInSendsThePasswordAsTypedAndLeavesForTheSyncPage)
{
    const auto account =
        backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral(" pw "));
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    type(password()->input(), QStringLiteral(" pw "));
    // One letter is enough to sign in; the strength rules are for new passwords.
    press("authSubmitButton");
    EXPECT_TRUE(errorOf(input("authEmailField")).isEmpty());
    EXPECT_TRUE(password()->input()->errorLine()->isHidden() || !password()->input()->isInvalid());
    ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/post-login-sync")});
    EXPECT_TRUE(auth().state().isAuthenticated);
    EXPECT_TRUE(lastBodyTo(QStringLiteral("/auth/v1/token")).contains("\" pw \""));
}

TEST_F(AuthScreenTest, WhileSigningInEverythingIsDisabledAndTheButtonSaysSo)
{
    backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("pw"));
    devbackend::ScriptedAnswer slow;
    slow.neverAnswer = true;
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), slow);
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    type(password()->input(), QStringLiteral("pw"));
    press("authSubmitButton");
    ASSERT_TRUE(test::pumpUntil([this] { return auth().state().isSigningIn; }));
    auto* submit = find<AppButton>("authSubmitButton");
    EXPECT_EQ(submit->label(), QStringLiteral("Signing In..."));
    EXPECT_TRUE(submit->isLoading());
    EXPECT_FALSE(submit->isInteractive());
    EXPECT_FALSE(find<AppInteraction>("authSignInModeButton")->isInteractive());
    EXPECT_FALSE(find<AppInteraction>("authSignUpModeButton")->isInteractive());
    EXPECT_FALSE(find<AppInteraction>("authForgotPasswordButton")->isInteractive());
    EXPECT_FALSE(input("authEmailField")->isEditable());
    EXPECT_FALSE(password()->input()->isEditable());
}

TEST_F(AuthScreenTest, ValidationMessagesByMode)
{
    press("authSubmitButton");
    EXPECT_EQ(errorOf(input("authEmailField")), QStringLiteral("Email is required"));
    EXPECT_EQ(errorOf(password()->input()), QStringLiteral("Please enter your password"));
    type(input("authEmailField"), QStringLiteral("ada@"));
    press("authSubmitButton");
    EXPECT_EQ(errorOf(input("authEmailField")), QStringLiteral("Please enter a valid email address"));

    press("authSignUpModeButton");
    EXPECT_TRUE(errorOf(input("authEmailField")).isEmpty()) << "switching resets the form";
    type(input("authDisplayNameField"), QStringLiteral("   "));
    type(password()->input(), QStringLiteral("a"));
    type(confirm()->input(), QStringLiteral("b"));
    press("authSubmitButton");
    EXPECT_EQ(errorOf(input("authDisplayNameField")), QStringLiteral("Please enter your display name"));
    EXPECT_EQ(errorOf(password()->input()), QStringLiteral("Password must be at least 8 characters long"));
    EXPECT_EQ(errorOf(confirm()->input()), QStringLiteral("Passwords do not match"));
    confirm()->setText(QString());
    press("authSubmitButton");
    EXPECT_EQ(errorOf(confirm()->input()), QStringLiteral("Please confirm your password"));
    EXPECT_EQ(authRequests(), 0);
}

TEST_F(AuthScreenTest, SwitchingModesKeepsTheEmailAndClearsTheRest)
{
    press("authSignUpModeButton");
    EXPECT_EQ(auth().state().mode, AuthMode::registration);
    type(input("authDisplayNameField"), QStringLiteral("Ada"));
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    type(password()->input(), QStringLiteral("Aa1!aaaa"));
    auto* meter = find<PasswordStrengthIndicator>("passwordStrengthIndicator");
    EXPECT_TRUE(meter->isVisibleTo(screen.get()));
    EXPECT_EQ(meter->label(), QStringLiteral("Strong"));
    type(confirm()->input(), QStringLiteral("x"));
    press("authSubmitButton");
    EXPECT_FALSE(errorOf(confirm()->input()).isEmpty());

    press("authSignInModeButton");
    EXPECT_EQ(auth().state().mode, AuthMode::login);
    EXPECT_EQ(input("authEmailField")->text(), QStringLiteral("ada@example.com"));
    EXPECT_TRUE(password()->text().isEmpty());
    EXPECT_TRUE(confirm()->text().isEmpty());
    EXPECT_TRUE(input("authDisplayNameField")->text().isEmpty());
    EXPECT_TRUE(errorOf(confirm()->input()).isEmpty());
    EXPECT_FALSE(meter->isVisibleTo(screen.get()));
    // Pressing the active mode changes nothing.
    type(password()->input(), QStringLiteral("kept"));
    press("authSignInModeButton");
    EXPECT_EQ(password()->text(), QStringLiteral("kept"));
}

TEST_F(AuthScreenTest, SignUpCreatesTheAccountWithATrimmedName)
{
    press("authSignUpModeButton");
    type(input("authDisplayNameField"), QStringLiteral("  Grace Hopper  "));
    type(input("authEmailField"), QStringLiteral("grace@example.com"));
    type(password()->input(), QStringLiteral(" Cobol1959! "));
    type(confirm()->input(), QStringLiteral(" Cobol1959! "));
    QTest::keyClick(qobject_cast<QLineEdit*>(confirm()->input()->editor()), Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/post-login-sync")});
    const QByteArray body = lastBodyTo(QStringLiteral("/auth/v1/signup"));
    EXPECT_TRUE(body.contains("\"Grace Hopper\"")) << body.toStdString();
    EXPECT_TRUE(body.contains("\" Cobol1959! \"")) << body.toStdString();
}

TEST_F(AuthScreenTest, AFailedSignInShowsTheBannerUntilClosed)
{
    backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("right"));
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    type(password()->input(), QStringLiteral("wrong"));
    QTest::keyClick(line(password()->input()), Qt::Key_Return);
    auto* banner = find<QWidget>("authErrorBanner");
    ASSERT_TRUE(test::pumpUntil([&] { return banner->isVisibleTo(screen.get()); }));
    auto* text = find<QLabel>("authErrorText");
    EXPECT_EQ(text->text(), *auth().state().error);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(visited.isEmpty());
    // Fields keep their text and come back.
    EXPECT_EQ(password()->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(input("authEmailField")->isEditable());

    press("authErrorClose");
    EXPECT_FALSE(banner->isVisibleTo(screen.get()));
    EXPECT_FALSE(auth().state().error.has_value());
    EXPECT_EQ(password()->text(), QStringLiteral("wrong"));
}

TEST_F(AuthScreenTest, AnAddressMessageGoesOnceTheAddressIsRight)
{
    type(input("authEmailField"), QStringLiteral("ada@example"));
    press("authSubmitButton");
    EXPECT_EQ(errorOf(input("authEmailField")), QStringLiteral("Please enter a valid email address"));
    type(input("authEmailField"), QStringLiteral(".co")); // still being typed: valid from here
    EXPECT_TRUE(errorOf(input("authEmailField")).isEmpty());
    line(input("authEmailField"))->clear();
    type(input("authEmailField"), QStringLiteral("x@"));
    press("authSubmitButton");
    EXPECT_FALSE(errorOf(input("authEmailField")).isEmpty());
    type(input("authEmailField"), QStringLiteral("y")); // still not an address
    EXPECT_FALSE(errorOf(input("authEmailField")).isEmpty());
}

TEST_F(AuthScreenTest, TheTabsStayWhereTheyAreWhileMessagesComeAndGo)
{
    backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"), QStringLiteral("right"));
    auto* tabs = find<QWidget>("authSignInModeButton");
    auto tabsAt = [&] {
        QCoreApplication::processEvents();
        return tabs->mapTo(screen.get(), QPoint(0, 0));
    };
    const QPoint resting = tabsAt();
    auto* banner = find<QWidget>("authErrorBanner");
    auto* submit = find<QWidget>("authSubmitButton");

    // Field messages.
    press("authSubmitButton");
    EXPECT_FALSE(errorOf(input("authEmailField")).isEmpty());
    EXPECT_EQ(tabsAt(), resting);

    // The wrong-password banner shows above the form, and nothing above the fields moves.
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    type(password()->input(), QStringLiteral("wrong"));
    QTest::keyClick(line(password()->input()), Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return banner->isVisibleTo(screen.get()); }));
    EXPECT_EQ(tabsAt(), resting);
    EXPECT_LT(banner->mapTo(screen.get(), QPoint(0, 0)).y(), resting.y());
    EXPECT_LT(banner->mapTo(screen.get(), QPoint(0, banner->height())).y(), resting.y());
    EXPECT_LT(submit->mapTo(screen.get(), QPoint(0, 0)).y(), screen->height());

    // A second click on the other tab lands where the first one aimed.
    press("authErrorClose");
    EXPECT_EQ(tabsAt(), resting);
    press("authSignUpModeButton");
    EXPECT_EQ(auth().state().mode, AuthMode::registration);
    EXPECT_EQ(tabsAt(), resting);
}

TEST_F(AuthScreenTest, ResetFlowSendsTheMailAndStartsOverWhenReopened)
{
    backend.createAccount(QStringLiteral("ada@example.com"));
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    press("authForgotPasswordButton");
    EXPECT_TRUE(screen->isForgotPasswordOpen());
    EXPECT_FALSE(find<QWidget>("authEmailField")->isVisibleTo(screen.get()));

    AppInput* reset = input("authResetEmailField");
    line(reset)->clear();
    press("authSendResetButton");
    EXPECT_EQ(errorOf(reset), QStringLiteral("Email is required"));
    EXPECT_FALSE(screen->isResetSending());

    type(reset, QStringLiteral("ada@example.com"));
    press("authSendResetButton");
    ASSERT_TRUE(test::pumpUntil([this] { return screen->isResetLinkSent(); }));
    EXPECT_FALSE(screen->isResetSending());
    EXPECT_TRUE(find<QWidget>("authCheckEmailTitle")->isVisibleTo(screen.get()));
    EXPECT_EQ(find<QLabel>("authResetSentEmail")->text(), QStringLiteral("ada@example.com"));
    EXPECT_FALSE(lastBodyTo(QStringLiteral("/auth/v1/recover")).isEmpty());

    press("authBackToSignInButton");
    EXPECT_FALSE(screen->isForgotPasswordOpen());
    press("authForgotPasswordButton");
    EXPECT_FALSE(screen->isResetLinkSent());
    EXPECT_TRUE(find<QWidget>("authSendResetButton")->isVisibleTo(screen.get()));
}

TEST_F(AuthScreenTest, AFailedResetKeepsTheFormAndShowsTheError)
{
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/recover"),
                           devbackend::ScriptedAnswer::json(500, Json{{"msg", "mailer down"}}));
    type(input("authEmailField"), QStringLiteral("ada@example.com"));
    press("authForgotPasswordButton");
    press("authSendResetButton");
    ASSERT_TRUE(test::pumpUntil([this] { return auth().state().error.has_value() && !screen->isResetSending(); }));
    EXPECT_FALSE(screen->isResetLinkSent());
    EXPECT_TRUE(find<QWidget>("authErrorBanner")->isVisibleTo(screen.get()));
    EXPECT_TRUE(find<QWidget>("authSendResetButton")->isVisibleTo(screen.get()));
}

TEST_F(AuthScreenTest, ASignInFromElsewhereLeavesWithoutInput)
{
    const auto account = backend.createAccount(QStringLiteral("ada@example.com"));
    // As when a stored session comes back while the page shows.
    test::waitForTask(auth().signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/post-login-sync")});
    // Later states do not navigate again.
    auth().clearError();
    QCoreApplication::processEvents();
    EXPECT_EQ(visited.size(), 1);
}

TEST_F(AuthScreenTest, PasswordFieldTogglesVisibilityAndTheMeterFollowsTheText)
{
    press("authSignUpModeButton");
    PasswordField* field = password();
    EXPECT_TRUE(field->isObscured());
    EXPECT_EQ(line(field->input())->echoMode(), QLineEdit::Password);
    QTest::mouseClick(field->toggleButton(), Qt::LeftButton, {}, field->toggleButton()->rect().center());
    EXPECT_FALSE(field->isObscured());
    EXPECT_EQ(line(field->input())->echoMode(), QLineEdit::Normal);

    auto* meter = find<PasswordStrengthIndicator>("passwordStrengthIndicator");
    type(field->input(), QStringLiteral("aaaaaaaa"));
    EXPECT_EQ(meter->score(), 35);
    EXPECT_EQ(meter->label(), QStringLiteral("Fair"));
    EXPECT_GT(meter->heightForWidth(400), 0);
    line(field->input())->clear();
    EXPECT_FALSE(meter->isVisibleTo(screen.get()));
    EXPECT_EQ(meter->heightForWidth(400), 0);

    // A disabled field's toggle does nothing.
    field->setFieldEnabled(false);
    QTest::mouseClick(field->toggleButton(), Qt::LeftButton, {}, field->toggleButton()->rect().center());
    EXPECT_FALSE(field->isObscured());
    EXPECT_FALSE(field->toggleButton()->isInteractive());
}

} // namespace
} // namespace tolvik
