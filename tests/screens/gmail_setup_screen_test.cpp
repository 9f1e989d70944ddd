#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "screens/mail/gmail_setup_screen.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "services/backend/backend_api_exception.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <QTest>

namespace tolvik {
namespace {

class ScriptedGoogle final : public GoogleConnections
{
public:
    GoogleConnectionState state;
    bool readFails = false;
    bool connectAnswer = true;
    std::optional<QString> connectFailure;
    std::optional<Completer<void>> disconnectGate;
    std::optional<QString> disconnectRefusal;
    int reads = 0;
    QStringList calls;

    QCoro::Task<GoogleConnectionState> read() override
    {
        ++reads;
        if (readFails)
            throw std::runtime_error("offline");
        const GoogleConnectionState copy = state; // co_return of a member would move it away
        co_return copy;
    }
    QCoro::Task<bool> connect(QStringList apps, std::optional<QString>, std::optional<QString>) override
    {
        calls << QStringLiteral("connect ") + apps.join(QLatin1Char(','));
        if (connectFailure)
            throw GoogleConnectException(*connectFailure);
        co_return connectAnswer;
    }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        co_return GoogleAppsChange{};
    }
    QCoro::Task<void> disconnect(QString email) override
    {
        calls << QStringLiteral("disconnect ") + email;
        if (disconnectGate)
            co_await disconnectGate->task();
        if (disconnectRefusal)
            throw BackendApiException(500, QStringLiteral("server_error"), *disconnectRefusal);
    }
};

GoogleConnectionItem gmailTestAccount(const char* email, bool gmail, bool primary)
{
    GoogleConnectionItem item;
    item.googleEmail = QString::fromLatin1(email);
    item.gmailEnabled = gmail;
    item.isPrimary = primary;
    return item;
}

class GmailSetupScreenTest : public ::testing::Test
{
protected:
    void open()
    {
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{googleConnectionProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<GoogleConnectionNotifier>(google);
            })});
        screen = new GmailSetupScreen(*scope, [this](const QString& to) { went << to; }, &window.window);
        screen->resize(800, 900);
        screen->show();
        test::drainEvents();
    }
    void TearDown() override
    {
        delete screen;
        scope.reset();
    }

    QList<QWidget*> shown(const QString& name) const
    {
        QList<QWidget*> out;
        for (QWidget* widget : screen->findChildren<QWidget*>(name)) {
            if (widget->isVisibleTo(screen))
                out << widget;
        }
        return out;
    }
    AppInteraction* button(const QString& name) const
    {
        const QList<QWidget*> found = shown(name);
        return found.isEmpty() ? nullptr : qobject_cast<AppInteraction*>(found.first());
    }
    QString snack()
    {
        clock.advanceMs(400);
        test::drainEvents();
        return window.snacks->currentText();
    }
    // Answers the open confirmation.
    void answer(bool yes)
    {
        clock.advanceMs(400);
        test::drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_EQ(routes.size(), 1);
        AppButton* choice = routes.last()->findChild<AppButton*>(yes ? QStringLiteral("confirmAccept") : QStringLiteral("confirmCancel"));
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton);
        clock.advanceMs(400);
        test::drainEvents();
    }

    test::FakeClock clock;
    test::SnackWindow window{1000, 800};
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::shared_ptr<ScriptedGoogle> google = std::make_shared<ScriptedGoogle>();
    GmailSetupScreen* screen = nullptr;
    QStringList went;
};

TEST_F(GmailSetupScreenTest, ThePersonalScopeShowsAsChosenAndTheScopesDoNothing)
{
    google->state = GoogleConnectionState{true, {}};
    open();
    const QList<QWidget*> bars = shown(QStringLiteral("gmailScopes"));
    ASSERT_EQ(bars.size(), 1);
    QList<AppTabTrigger*> triggers = bars.first()->findChildren<AppTabTrigger*>();
    ASSERT_EQ(triggers.size(), 2);
    std::sort(triggers.begin(), triggers.end(), [](AppTabTrigger* a, AppTabTrigger* b) { return a->x() < b->x(); });
    EXPECT_EQ(triggers[0]->label(), QStringLiteral("Personal (1)"));
    EXPECT_EQ(triggers[1]->label(), QStringLiteral("Workspace"));
    EXPECT_TRUE(triggers[0]->isSelected());
    EXPECT_FALSE(triggers[1]->isSelected());
    EXPECT_NE(triggers[0]->backgroundColor(), triggers[1]->backgroundColor()) << "the chosen scope is drawn apart";
    QTest::mouseClick(triggers[1], Qt::LeftButton);
    clock.advanceMs(400);
    test::drainEvents();
    EXPECT_TRUE(triggers[0]->isSelected());
    EXPECT_FALSE(triggers[1]->isSelected());
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(GmailSetupScreenTest, AccountsWithGmailAreListedElseTheConnectPrompt)
{
    google->state = GoogleConnectionState{true, {gmailTestAccount("cal@x.io", false, true)}};
    open();
    EXPECT_EQ(shown(QStringLiteral("gmailConnectPrompt")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("gmailAccounts")).isEmpty());
    delete screen;

    google->state = GoogleConnectionState{true, {gmailTestAccount("a@x.io", true, true), gmailTestAccount("b@x.io", true, false),
                                                 gmailTestAccount("cal@x.io", false, false)}};
    scope.reset();
    open();
    const QList<QWidget*> addresses = shown(QStringLiteral("gmailAccountAddress"));
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_EQ(static_cast<QLabel*>(addresses[0])->text(), QStringLiteral("a@x.io"));
    EXPECT_EQ(shown(QStringLiteral("gmailAccountPrimary")).size(), 1);
    EXPECT_EQ(shown(QStringLiteral("gmailConnected")).size(), 1);

    button(QStringLiteral("moreAppsBack"))->activate();
    EXPECT_EQ(went, QStringList{QStringLiteral("/more-apps")});
}

TEST_F(GmailSetupScreenTest, DisconnectingAsksFirstAndDisablesEveryAction)
{
    google->state = GoogleConnectionState{true, {gmailTestAccount("a@x.io", true, true), gmailTestAccount("b@x.io", true, false)}};
    open();
    const int readsBefore = google->reads;
    button(QStringLiteral("gmailDisconnect"))->activate();
    answer(false);
    EXPECT_TRUE(google->calls.isEmpty());
    EXPECT_FALSE(screen->isDisconnecting());

    google->disconnectGate = Completer<void>();
    button(QStringLiteral("gmailDisconnect"))->activate();
    answer(true);
    ASSERT_EQ(google->calls, QStringList{QStringLiteral("disconnect a@x.io")});
    EXPECT_TRUE(screen->isDisconnecting());
    for (QWidget* each : shown(QStringLiteral("gmailDisconnect")))
        EXPECT_FALSE(qobject_cast<AppInteraction*>(each)->interactionEnabled());
    EXPECT_FALSE(button(QStringLiteral("gmailAddAccount"))->interactionEnabled());

    google->state.connections.erase(google->state.connections.begin());
    google->disconnectGate->complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->isDisconnecting(); }));
    EXPECT_EQ(snack(), QStringLiteral("a@x.io disconnected"));
    EXPECT_GT(google->reads, readsBefore);
    EXPECT_EQ(shown(QStringLiteral("gmailAccountAddress")).size(), 1);
    EXPECT_TRUE(button(QStringLiteral("gmailAddAccount"))->interactionEnabled());

    // A refusal is told in the user's words and the account stays listed.
    google->disconnectRefusal = QStringLiteral("Google said no");
    window.snacks->clear();
    button(QStringLiteral("gmailDisconnect"))->activate();
    answer(true);
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->isDisconnecting() && !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Failed to disconnect: Google said no"));
    EXPECT_EQ(shown(QStringLiteral("gmailAccountAddress")).size(), 1);
}

TEST_F(GmailSetupScreenTest, ConnectingReportsInTheSnackBar)
{
    google->readFails = true;
    open();
    const QList<QWidget*> error = shown(QStringLiteral("gmailLoadError"));
    ASSERT_EQ(error.size(), 1);
    EXPECT_EQ(static_cast<QLabel*>(error[0])->text(), QStringLiteral("Could not load: offline"));

    google->readFails = false;
    google->state = GoogleConnectionState{true, {gmailTestAccount("a@x.io", true, true)}};
    button(QStringLiteral("gmailConnect"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->isConnecting(); }));
    EXPECT_EQ(google->calls, QStringList{QStringLiteral("connect gmail,calendar")});
    EXPECT_EQ(snack(), QStringLiteral("Google account connected (Gmail + Calendar)."));
    ASSERT_TRUE(test::pumpUntil([&] { return shown(QStringLiteral("gmailAccounts")).size() == 1; }));

    window.snacks->clear();
    google->connectFailure = QStringLiteral("Google said no");
    button(QStringLiteral("gmailAddAccount"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->isConnecting(); }));
    EXPECT_EQ(snack(), QStringLiteral("Failed to connect: Google said no"));
}

TEST_F(GmailSetupScreenTest, ConnectedSearchLivesOnlyInTheScreen)
{
    open();
    auto* row = static_cast<SettingsSwitchRow*>(shown(QStringLiteral("gmailConnectedSearch")).value(0));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->value());
    row->toggle();
    EXPECT_FALSE(screen->connectedSearch());
    delete screen;
    scope.reset();
    open();
    EXPECT_TRUE(screen->connectedSearch());
}

} // namespace
} // namespace tolvik
