#include "providers/agents/connected_agents_notifier.h"
#include "screens/settings/agents/configured_agents_section.h"
#include "screens/settings/agents/connected_agents_section.h"
#include "screens/settings/settings_screen.h"
#include "services/auth_http/dio_request.h"
#include "support/ui/agents_settings_fixture.h"
#include "support/ui/shown_widgets.h"
#include "support/wait_for_task.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace tolvik {
namespace {

TEST(ConnectedAgentsTexts, KeyRowsAndTheRevokeQuestion)
{
    AgentCredential named = test::fakeCredential(QStringLiteral("c1"), QStringLiteral("ci"), QStringLiteral("tk_9"));
    named.scopes = {QStringLiteral("tolvik:read"), QStringLiteral("brisko:write")};
    named.device = QStringLiteral("mbp");
    EXPECT_EQ(connectedCredentialTitle(named), QStringLiteral("ci  tk_9…"));
    EXPECT_EQ(connectedCredentialDetails(named), QStringLiteral("read, write · never used · mbp"));
    EXPECT_EQ(connectedCredentialRevokeTitle(named), QStringLiteral("Revoke ci?"));

    AgentCredential bare = test::fakeCredential(QStringLiteral("c2"), QString(), QStringLiteral("tk_9"));
    bare.scopes = {QStringLiteral("brisko:message"), QStringLiteral("custom:x")};
    const Instant used = *parseIsoStrict(u"2024-05-01T10:00:00Z");
    const Instant expires = *parseIsoStrict(u"2025-02-03T10:00:00Z");
    bare.lastUsedAt = used;
    bare.expiresAt = expires;
    EXPECT_EQ(connectedCredentialTitle(bare), QStringLiteral("tk_9…"));
    EXPECT_EQ(connectedCredentialRevokeTitle(bare), QStringLiteral("Revoke tk_9?"));
    EXPECT_EQ(connectedCredentialDetails(bare), QStringLiteral("message, custom:x · used ") + formatDate(used, QStringLiteral("yMMMd"))
                                                   + QStringLiteral(" · expires ") + formatDate(expires, QStringLiteral("yMMMd")));
}

TEST(ConnectedAgentsTexts, FailuresAreOneSentence)
{
    HttpResponse detail;
    detail.status = 422;
    detail.body = R"({"detail": "Name taken"})";
    HttpResponse plain;
    plain.status = 500;
    plain.body = "oops";
    const struct
    {
        std::exception_ptr failure;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not here."))), QStringLiteral("Not here.")},
        {std::make_exception_ptr(DioException(DioErrorKind::BadResponse, HttpRequest{}, QStringLiteral("x"), {}, detail)), QStringLiteral("Name taken")},
        {std::make_exception_ptr(DioException(DioErrorKind::BadResponse, HttpRequest{}, QStringLiteral("x"), {}, plain)),
         QStringLiteral("Something went wrong. Try again.")},
        {std::make_exception_ptr(DioException(DioErrorKind::ConnectionError, HttpRequest{}, QStringLiteral("x"))),
         QStringLiteral("You appear to be offline.")},
        {std::make_exception_ptr(std::runtime_error("odd")), QStringLiteral("Something went wrong. Try again.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectedAgentsNotifier::failureText(c.failure), c.text);
}

class ConnectedAgentsSectionTest : public ::testing::Test, public test::AgentsSettingsFixture
{
protected:
    ConnectedAgentsSection* open(std::optional<QString> agentId = std::nullopt)
    {
        section = show(new ConnectedAgentsSection(state(), ConnectedAgentsSection::Options{std::move(agentId)}));
        EXPECT_TRUE(test::pumpUntil([&] { return !state().read(connectedAgentsProvider).state().isLoading(); }));
        test::drainEvents();
        return section;
    }

    ConnectedAgentKeyForm* form() { return find<ConnectedAgentKeyForm>(QStringLiteral("connected-agents-key-form")); }

    void type(const QString& text)
    {
        form()->nameField()->setText(text);
        test::drainEvents();
    }

    QStringList ids()
    {
        QStringList out;
        for (const ConnectedAgent& agent : state().read(connectedAgentsProvider).state().agents.value_or(QList<ConnectedAgent>()))
            out.append(agent.actorId);
        return out;
    }

    ConnectedAgentsSection* section = nullptr;
};

TEST_F(ConnectedAgentsSectionTest, TheFourListStates)
{
    connected.holdReplies = true;
    show(new ConnectedAgentsSection(state(), {}));
    EXPECT_NE(find(QStringLiteral("connected-agents-loading")), nullptr);
    connected.refuseNext(QStringLiteral("list"));
    connected.releaseNext();
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("connected-agents-failed")) != nullptr; }));
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("Could not load your agents.")));

    connected.holdReplies = false;
    tap(find(QStringLiteral("connected-agents-retry")));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("connected-agents-empty")) != nullptr; }));

    connected.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("Coder"))};
    tap(find(QStringLiteral("connected-agents-refresh")));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("connected-agent-a1")) != nullptr; }));
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("No live keys.")));
}

TEST_F(ConnectedAgentsSectionTest, ARefreshThatFailsKeepsTheListAndSaysSo)
{
    connected.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("Coder"))};
    open();
    connected.refuseNext(QStringLiteral("list"));
    QTest::keyClick(&shown.window, Qt::Key_F5);
    ASSERT_TRUE(test::pumpUntil([&] { return test::showsLabelText(&shown.window, QStringLiteral("Could not refresh agents. Showing the last list.")); }));
    EXPECT_NE(find(QStringLiteral("connected-agent-a1")), nullptr);
}

TEST_F(ConnectedAgentsSectionTest, NewAgentNeedsANameAndIssuesTheKeyOnceWithoutKeepingIt)
{
    open();
    tap(find(QStringLiteral("connected-agents-new")));
    ASSERT_NE(form(), nullptr);
    EXPECT_FALSE(form()->canSubmit());
    type(QStringLiteral("   "));
    EXPECT_FALSE(form()->submitButton()->interactionEnabled());
    type(QStringLiteral("  Coder "));
    EXPECT_TRUE(form()->submitButton()->interactionEnabled());
    // Unchecking the only scope disables it again.
    tap(form()->scopeRow(QStringLiteral("brisko:read")));
    EXPECT_FALSE(form()->submitButton()->interactionEnabled());
    tap(form()->scopeRow(QStringLiteral("brisko:message")));
    tap(form()->scopeRow(QStringLiteral("brisko:read")));
    tap(form()->submitButton());

    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("oneTimeSecretPanel")) != nullptr; }));
    ASSERT_EQ(connected.callsOf(QStringLiteral("createAgent")).size(), 1);
    const auto call = connected.callsOf(QStringLiteral("createAgent")).first();
    EXPECT_EQ(call.name, QStringLiteral("Coder"));
    EXPECT_EQ(call.scopes, (QStringList{QStringLiteral("brisko:read"), QStringLiteral("brisko:message")}));
    ASSERT_TRUE(test::pumpUntil([&] { return form() == nullptr; }));
    auto* copy = find<CopyField>(QStringLiteral("copyField"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isSecret());
    const QString secret = copy->value();
    EXPECT_TRUE(secret.startsWith(QStringLiteral("tk_fake_secret_")));

    ASSERT_TRUE(test::pumpUntil([&] { return ids() == QStringList{QStringLiteral("outside-1")}; }));
    const ConnectedAgentsState& now = state().read(connectedAgentsProvider).state();
    for (const ConnectedAgent& agent : *now.agents)
        EXPECT_EQ(agent.toJson().dump().find(secret.toStdString()), std::string::npos);
    const QString cached = connected.preferences().getString(ConnectedAgentsService::cacheKey(QStringLiteral("u1"))).value_or(QString());
    EXPECT_TRUE(cached.contains(QStringLiteral("outside-1")));
    EXPECT_FALSE(cached.contains(secret));

    // Only "Done" closes it.
    QTest::keyClick(find(QStringLiteral("oneTimeSecretPanel")), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_NE(find(QStringLiteral("oneTimeSecretPanel")), nullptr);
    tap(find(QStringLiteral("oneTimeSecretDone")));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("oneTimeSecretPanel")) == nullptr; }));
}

TEST_F(ConnectedAgentsSectionTest, NewKeyTakesAnEmptyNameAndAFailureKeepsTheForm)
{
    connected.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("Coder"))};
    open();
    tap(find(QStringLiteral("connected-agent-new-key-a1")));
    ASSERT_NE(form(), nullptr);
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("New key for Coder")));
    EXPECT_TRUE(form()->canSubmit());
    connected.failNext(QStringLiteral("createKey"),
                       std::make_exception_ptr(DioException(DioErrorKind::ConnectionError, HttpRequest{}, QStringLiteral("down"))));
    tap(form()->submitButton());
    ASSERT_TRUE(test::pumpUntil([&] { return !form()->errorText().isEmpty(); }));
    EXPECT_EQ(form()->errorText(), QStringLiteral("You appear to be offline."));
    EXPECT_FALSE(form()->isSubmitting());
    EXPECT_TRUE(form()->submitButton()->interactionEnabled());
    EXPECT_TRUE(form()->cancelButton()->interactionEnabled());
    EXPECT_EQ(connected.callsOf(QStringLiteral("createKey")).first().name, QString());

    tap(form()->submitButton());
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("oneTimeSecretPanel")) != nullptr; }));
    EXPECT_EQ(connected.callsOf(QStringLiteral("createKey")).last().id, QStringLiteral("a1"));
}

TEST_F(ConnectedAgentsSectionTest, ARefusedRevokeComesBackWithASnackBar)
{
    connected.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("Coder"),
                                                 {test::fakeCredential(QStringLiteral("k1"), QString(), QStringLiteral("tk_9"))})};
    open();
    tap(find(QStringLiteral("connected-credential-revoke-k1")));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("confirmAccept")) != nullptr; }));
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("Revoke tk_9?")));
    connected.refuseNext(QStringLiteral("revoke"));
    tap(find(QStringLiteral("confirmAccept")));
    ASSERT_TRUE(test::pumpUntil([&] { return test::showsLabelText(&shown.window, QStringLiteral("Could not revoke: Refused.")); }));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("connected-credential-revoke-k1")) != nullptr; }));
    EXPECT_FALSE(section->card(QStringLiteral("a1"))->isRevoking(QStringLiteral("k1")));
}

TEST_F(ConnectedAgentsSectionTest, WhileDisconnectingTheCardsActionsAreOff)
{
    connected.server = {test::fakeConnectedAgent(QStringLiteral("a1"), QStringLiteral("Coder"),
                                                 {test::fakeCredential(QStringLiteral("k1")), test::fakeCredential(QStringLiteral("k2"))})};
    open();
    ConnectedAgentCard* card = section->card(QStringLiteral("a1"));
    tap(find(QStringLiteral("connected-agent-disconnect-a1")));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("confirmAccept")) != nullptr; }));
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("Disconnect Coder?")));
    connected.holdReplies = true;
    tap(find(QStringLiteral("confirmAccept")));
    ASSERT_TRUE(test::pumpUntil([&] { return connected.held() == 1; }));
    ASSERT_TRUE(card->isBusy());
    EXPECT_FALSE(card->newKeyButton()->interactionEnabled());
    EXPECT_FALSE(card->revokeButton(QStringLiteral("k1"))->interactionEnabled());
    EXPECT_FALSE(card->revokeButton(QStringLiteral("k2"))->interactionEnabled());
    EXPECT_TRUE(ids().isEmpty());
    connected.refuseNext(QStringLiteral("disconnect"));
    connected.releaseNext();
    ASSERT_TRUE(test::pumpUntil([&] { return test::showsLabelText(&shown.window, QStringLiteral("Could not disconnect: Refused.")); }));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("a1")});
    ASSERT_TRUE(test::pumpUntil([&] { return section->card(QStringLiteral("a1")) && !section->card(QStringLiteral("a1"))->isBusy(); }));
}

TEST_F(ConnectedAgentsSectionTest, TheConfiguredBlockComesFirstAndTakesNoSpaceWithoutTheFeature)
{
    state().read(test::agentsUiPhase3).setState(false);
    open();
    EXPECT_FALSE(section->configuredSection()->isShown());
    EXPECT_FALSE(section->configuredSection()->isVisible());
    EXPECT_TRUE(configured.calls.isEmpty());
    state().read(test::agentsUiPhase3).setState(true);
    test::drainEvents();
    EXPECT_TRUE(section->configuredSection()->isShown());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(SettingsAgentsSection, TheAgentsPageIsGivenTheDecodedAgentOfTheRoute)
{
    const struct
    {
        QString location;
        std::optional<QString> agent;
    } cases[] = {
        {QStringLiteral("/settings/agents?agent=agent%2F7%20x"), QStringLiteral("agent/7 x")},
        {QStringLiteral("/settings/agents?tab=1&agent=a1"), QStringLiteral("a1")},
        {QStringLiteral("/settings/agents"), std::nullopt},
        {QStringLiteral("/settings/agents?agent="), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsScreen::linkedAgent(c.location), c.agent) << c.location.toStdString();
}

} // namespace
} // namespace tolvik
