#include "screens/settings/connectors/connect_actions.h"

#include "providers/connector_actions/connecting_connector_provider.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"
#include "widgets/panels/panel_route.h"

#include "support/ui/connectors_screen_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class ConnectActionsTest : public ::testing::Test, protected test::ConnectorsScreenFixture
{
protected:
    std::optional<QString> connecting() { return state->read(connectingConnectorProvider).state(); }
};

TEST_F(ConnectActionsTest, ASecondConnectionWaitsForNothingWhileOneRuns)
{
    loadConnectors();
    oauth.authorizeGate = Completer<void>();
    Completer<void> slackGate = *oauth.authorizeGate;
    QCoro::Task<void> slack = connectBuiltIn(&window.window, *state, QStringLiteral("slack"), services());
    ASSERT_TRUE(test::pumpUntil([&] { return connecting() == QStringLiteral("slack"); }));

    test::waitForTask(connectBuiltIn(&window.window, *state, QStringLiteral("github"), services()));
    EXPECT_EQ(oauth.calls, QStringList{QStringLiteral("authorize slack t1")}) << "GitHub never started";
    EXPECT_EQ(connecting(), QStringLiteral("slack"));

    oauth.accounts = {test::screenAccount("s1", "slack", QStringLiteral("t1"))};
    slackGate.complete();
    test::waitForTask(std::move(slack));
    EXPECT_FALSE(connecting());
    EXPECT_TRUE(snackSays(QStringLiteral("Slack connected")));
    EXPECT_EQ(connectors().state().accounts.size(), 1) << "the list was loaded again";
}

TEST_F(ConnectActionsTest, ProviderLabelsFailuresAndCancels)
{
    const std::pair<const char*, const char*> labels[] = {{"github", "GitHub connected"}, {"slack", "Slack connected"},
                                                          {"linear", "Linear connected"}, {"notion_mcp", "Notion connected"},
                                                          {"jira", "jira connected"}};
    for (const auto& [id, text] : labels)
        EXPECT_EQ(connectedProviderText(QString::fromLatin1(id)), QString::fromLatin1(text));

    loadConnectors();
    oauth.authorizeFailure = std::make_exception_ptr(
        BackendApiException(409, QStringLiteral("conflict"), QStringLiteral("Already linked elsewhere")));
    test::waitForTask(connectBuiltIn(&window.window, *state, QStringLiteral("notion_mcp"), services()));
    EXPECT_TRUE(snackSays(QStringLiteral("Failed to connect: Already linked elsewhere")));
    EXPECT_FALSE(connecting());

    // A cancelled sign-in says nothing but still reads the accounts again.
    oauth.authorizeFailure = nullptr;
    oauth.authorizeAnswer = false;
    oauth.accounts = {test::screenAccount("l1", "linear", QStringLiteral("t1"))};
    window.snacks->dismissCurrent();
    test::waitForTask(connectBuiltIn(&window.window, *state, QStringLiteral("linear"), services()));
    EXPECT_EQ(connectors().state().accounts.size(), 1);
    clock.advanceMs(500);
    test::drainEvents();
    EXPECT_NE(window.snacks->currentText(), QStringLiteral("Linear connected"));

    // Google goes through the connectors state with the apps to ask for.
    test::waitForTask(connectBuiltIn(&window.window, *state, QStringLiteral("google"), services()));
    EXPECT_EQ(google->calls.value(0), QStringLiteral("connect gmail,calendar t1 "));
    EXPECT_TRUE(snackSays(QStringLiteral("Google account connected")));
}

TEST_F(ConnectActionsTest, APairingSheetClosedUnpairedSaysNothingAndReadsTheLinkAgain)
{
    link.connectAnswer = Json{{"status", "pending"}};
    const int readsBefore = [&] {
        state->read(whatsAppConnectionProvider);
        test::pumpUntil([&] { return link.statusCalls > 0; });
        return link.statusCalls;
    }();
    QCoro::Task<void> pairing = runConnectAction(&window.window, *state, ConnectWhatsApp{}, services());
    ASSERT_TRUE(test::pumpUntil([&] { return window.window.findChild<WhatsAppPairingModal*>() != nullptr; }));
    for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
        route->dismiss();
    test::waitForTask(std::move(pairing));
    EXPECT_GT(link.statusCalls, readsBefore) << "the link state is read again";
    clock.advanceMs(500);
    test::drainEvents();
    EXPECT_NE(window.snacks->currentText(), QStringLiteral("WhatsApp connected"));
}

} // namespace
} // namespace tolvik
