#include "providers/state/state_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"
#include "widgets/teams/invite_card_parts.h"
#include "screens/teams/team_invite_dialog.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

class TeamInviteDialogTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    }
    void TearDown() override
    {
        if (!closed())
            route->dismiss();
        window.reset();
        TeamsWiringTest::TearDown();
    }

    TeamInviteDialog& open(const QString& inviteId, std::optional<QString> teamId, InvitesListHolder* invites = nullptr)
    {
        PanelRouteOptions options;
        options.presentation = PanelPresentation::dialog;
        route = PanelRoute::open(&window->window, nullptr, options);
        TeamInviteDialogDeps deps;
        deps.answers = windowInviteAnswers(*state);
        deps.invites = invites;
        dialog = new TeamInviteDialog(*state, inviteId, std::move(teamId), route, deps);
        route->setContent(dialog);
        return *dialog;
    }

    QStringList shownTexts() const
    {
        QStringList out;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisibleTo(dialog))
                out << label->text();
        }
        return out;
    }
    AppButton* button(const char* name) const
    {
        for (AppButton* found : dialog->findChildren<AppButton*>(QString::fromLatin1(name))) {
            if (found->isVisibleTo(dialog))
                return found;
        }
        return nullptr;
    }

    bool closed() const { return !route || route->isFinished(); }

    static TeamLoadState<QList<Json>> listOf(QList<Json> invites)
    {
        TeamLoadState<QList<Json>> state;
        state.isLoading = false;
        state.value = std::move(invites);
        return state;
    }

    QString acme;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    QPointer<PanelRoute> route;
    QPointer<TeamInviteDialog> dialog;
};


TEST_F(TeamInviteDialogTest, ItsBodyFollowsMyInvites)
{
    ValueNotifier<TeamLoadState<QList<Json>>> invites;
    open(QStringLiteral("inv-1"), std::nullopt, &invites);
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("teamInviteLoading")));

    TeamLoadState<QList<Json>> failed;
    failed.isLoading = false;
    failed.error = QStringLiteral("offline");
    invites.setState(failed);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Could not load invite: offline")));
    EXPECT_TRUE(button("teamInviteClose"));
    EXPECT_FALSE(button("teamInviteAccept"));

    // A bare invite: "a team", its letter, and who invited as what.
    invites.setState(listOf({Json{{"id", "other"}}, Json{{"id", "inv-1"}}}));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("a team")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Someone invited you as member")));
    const auto* avatar = dialog->findChild<InviteTeamAvatar*>();
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->letter(), QStringLiteral("A"));
    ASSERT_TRUE(button("teamInviteAccept"));

    invites.setState(listOf({Json{{"id", "inv-1"}, {"team_name", "<b>Acme</b>"}, {"inviter_username", "ana"},
                                  {"role", "admin"}, {"team_description", "Robots"}, {"message", "Join us"}}}));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("<b>Acme</b>")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("ana invited you as admin")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Robots")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Join us")));
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    // Gone from the list while shown.
    invites.setState(listOf({Json{{"id", "other"}}}));
    EXPECT_TRUE(shownTexts().contains(
        QStringLiteral("This invite is no longer available. It may have been accepted, declined, or revoked.")));
    button("teamInviteClose")->activate();
    EXPECT_TRUE(closed());
}

TEST_F(TeamInviteDialogTest, AcceptingSwitchesToTheAnswersTeamAndCloses)
{
    signInAndFetch(alice);
    CreateInviteOptions options;
    options.inviteeId = bob.userId;
    const Json sent = test::waitForTask(service->createInvite(acme, options));
    const QString inviteId = QString::fromStdString(sent["invite"]["id"].get<std::string>());
    signedIn = bob;
    signInAndFetch(bob);
    MyInvitesNotifier& mine = state->read(myInvitesProvider);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return !mine.state().isLoading && mine.state().hasValue(); }));

    open(inviteId, std::nullopt);
    ASSERT_TRUE(shownTexts().contains(QStringLiteral("Acme")));
    ASSERT_TRUE(button("teamInviteAccept"));
    auto accepting = dialog->accept();
    EXPECT_FALSE(button("teamInviteAccept")->interactionEnabled());
    EXPECT_FALSE(button("teamInviteDecline")->interactionEnabled());
    test::waitForTask(std::move(accepting));
    EXPECT_TRUE(closed());
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(workspaceProvider).mode() == acme; }));
}

TEST_F(TeamInviteDialogTest, RefusalsAreShownAndTheNotificationsTeamIsTheFallback)
{
    signInAndFetch(bob);
    signedIn = bob;
    ValueNotifier<TeamLoadState<QList<Json>>> invites(listOf({Json{{"id", "inv-9"}, {"team_name", "Acme"}}}));
    open(QStringLiteral("inv-9"), acme, &invites);

    // Unknown to the backend: its detail, then the buttons again.
    test::waitForTask(dialog->accept());
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Invite not found"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Invite not found")));
    EXPECT_TRUE(button("teamInviteAccept")->interactionEnabled());

    test::waitForTask(dialog->decline());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Failed to decline invite")));
    EXPECT_TRUE(button("teamInviteDecline")->interactionEnabled());
    ASSERT_FALSE(closed());

    // Accepted without a team in the answer: the notification's team.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/invites/inv-9/accept"),
                           devbackend::ScriptedAnswer::json(200, Json::object()));
    test::waitForTask(dialog->accept());
    EXPECT_TRUE(closed());
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return state->read(workspaceProvider).mode() == acme; }));
}

} // namespace tolvik
