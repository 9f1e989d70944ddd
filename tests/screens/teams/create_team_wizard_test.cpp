#include "providers/teams/team_notifier.h"
#include "store.h"
#include "screens/teams/create_team_wizard.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/library/library_chip.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/panels/panel_route.h"
#include "screens/teams/teams_workspace_switcher_source.h"
#include "widgets/rail/workspace_switcher.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QTest>

#include <stdexcept>

namespace tolvik {

// Records the mission documents asked for; refuses when told to.
class WizardTestMissionCreator final : public MissionDocumentCreator
{
public:
    QCoro::Task<QString> createDocument(QString content, QString teamId, QString title) override
    {
        calls << QStringList{content, teamId, title};
        if (refuse)
            throw std::runtime_error("no documents here");
        co_return QStringLiteral("doc-1");
    }
    QList<QStringList> calls;
    bool refuse = false;
};

class CreateTeamWizardTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        installMissionDocumentCreator(creator);
        signInAlice();
        signedIn = alice;
    }
    void TearDown() override
    {
        installMissionDocumentCreator(nullptr);
        window.reset();
        TeamsWiringTest::TearDown();
    }

    CreateTeamWizard& wizard() const
    {
        CreateTeamWizard* found = window->window.findChild<CreateTeamWizard*>();
        EXPECT_TRUE(found);
        return *found;
    }
    int requests(const QString& path, const char* method) { return backend->requestsTo(path, method).size(); }

    std::shared_ptr<WizardTestMissionCreator> creator = std::make_shared<WizardTestMissionCreator>();
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
};


TEST(CreateTeamWizardRules, MissionContentAndTheFailedInvitesNotice)
{
    EXPECT_EQ(missionDocumentContent(QStringLiteral("  "), QStringLiteral(" Build the mobile app \n")),
              QStringLiteral("## What\n\nBuild the mobile app"));
    EXPECT_EQ(missionDocumentContent(QStringLiteral("To ship"), QString()), QStringLiteral("## Why\n\nTo ship"));
    EXPECT_EQ(missionDocumentContent(QStringLiteral("To ship"), QStringLiteral("Apps")),
              QStringLiteral("## Why\n\nTo ship\n\n## What\n\nApps"));
    EXPECT_EQ(missionDocumentContent(QString(), QStringLiteral("\t")), QString());
    EXPECT_EQ(failedInvitesNotice(1),
              QStringLiteral("Team created, but 1 invite could not be sent. Invite them again from the team page."));
    EXPECT_EQ(failedInvitesNotice(2),
              QStringLiteral("Team created, but 2 invites could not be sent. Invite them again from the team page."));
}

TEST_F(CreateTeamWizardTest, StepsFollowTheirValidityAndTheTypesLeavePersonalOut)
{
    auto showing = CreateTeamWizard::show(&window->window, *state);
    CreateTeamWizard& w = wizard();
    EXPECT_EQ(w.step(), 0);
    EXPECT_EQ(w.teamType(), TeamType::other);
    QStringList types;
    for (const LibraryChip* chip : w.findChildren<LibraryChip*>(QRegularExpression(QStringLiteral("^wizardType-"))))
        types << chip->objectName().mid(11) + (chip->isSelected() ? QStringLiteral("*") : QString());
    EXPECT_EQ(types, (QStringList{"company", "family", "friends", "community", "other*"}));
    w.setTeamType(TeamType::personal);
    EXPECT_EQ(w.teamType(), TeamType::other);

    w.nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(w.primaryButton()->interactionEnabled());
    w.next();
    EXPECT_EQ(w.step(), 0);
    w.nameField()->setText(QStringLiteral(" Mobile "));
    EXPECT_TRUE(w.primaryButton()->interactionEnabled());
    EXPECT_TRUE(w.backButton()->isHidden());
    w.next();
    EXPECT_EQ(w.step(), 1);
    EXPECT_FALSE(w.backButton()->isHidden());
    w.next();
    EXPECT_EQ(w.step(), 2);
    EXPECT_EQ(w.primaryButton()->label(), QStringLiteral("Create"));
    w.next();
    EXPECT_EQ(w.step(), 2);
    w.back();
    w.back();
    w.back();
    EXPECT_EQ(w.step(), 0);

    // A person is invited once.
    w.choose(WizardInvitee{bob.userId, QStringLiteral("Bob")});
    w.choose(WizardInvitee{bob.userId, QStringLiteral("Bob")});
    EXPECT_EQ(w.invitees().size(), 1);
    w.removeInvitee(bob.userId);
    EXPECT_TRUE(w.invitees().isEmpty());

    w.cancelButton()->activate();
    EXPECT_EQ(test::waitForTask(std::move(showing)), std::nullopt);
    EXPECT_EQ(requests(QStringLiteral("/api/v1/teams"), "POST"), 0);
}

TEST_F(CreateTeamWizardTest, CreatesTheTeamItsMissionThenTheInvitesAndSaysWhichFailed)
{
    // The new team is one the stand-in does not know, so both invites are refused.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams"),
                           devbackend::ScriptedAnswer::json(201, Json{{"id", "t-new"}, {"name", "Mobile"}}));
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/teams/t-new"),
                           devbackend::ScriptedAnswer::json(200, Json{{"id", "t-new"}}));
    auto showing = CreateTeamWizard::show(&window->window, *state);
    CreateTeamWizard& w = wizard();
    w.nameField()->setText(QStringLiteral(" Mobile "));
    w.setTeamType(TeamType::company);
    w.whatField()->setText(QStringLiteral("Build the mobile app"));
    w.choose(WizardInvitee{bob.userId, QStringLiteral("Bob")});
    w.choose(WizardInvitee{QStringLiteral("u-carol"), QStringLiteral("Carol")});
    w.showStep(2);
    auto creating = w.create();
    EXPECT_TRUE(w.isCreating());
    EXPECT_FALSE(w.primaryButton()->interactionEnabled());
    EXPECT_FALSE(w.backButton()->interactionEnabled());
    test::waitForTask(std::move(creating));
    EXPECT_EQ(test::waitForTask(std::move(showing)), QStringLiteral("t-new"));

    const Json created = test::teamsRequestBody(backend->requestsTo(QStringLiteral("/api/v1/teams"), "POST").first());
    EXPECT_EQ(created["name"], "Mobile");
    EXPECT_EQ(created["team_type"], "company");
    EXPECT_FALSE(created.contains("description"));
    ASSERT_EQ(creator->calls.size(), 1);
    EXPECT_EQ(creator->calls[0],
              (QStringList{QStringLiteral("## What\n\nBuild the mobile app"), QStringLiteral("t-new"),
                           QStringLiteral("Mobile - Mission")}));
    const auto invites = backend->requestsTo(QStringLiteral("/api/v1/teams/t-new/invites"), "POST");
    ASSERT_EQ(invites.size(), 2);
    EXPECT_EQ(test::teamsRequestBody(invites[0])["user_id"], bob.userId.toStdString());
    EXPECT_EQ(test::teamsRequestBody(invites[1])["user_id"], "u-carol");
    EXPECT_EQ(test::teamsRequestBody(invites[1])["role"], "member");
    EXPECT_EQ(requests(QStringLiteral("/api/v1/teams/t-new/server/provision"), "POST"), 0);
    EXPECT_EQ(window->snacks->currentText(),
              QStringLiteral("Team created, but 2 invites could not be sent. Invite them again from the team page."));
    EXPECT_EQ(window->snacks->queuedCount(), 0);
}

TEST_F(CreateTeamWizardTest, TheRailsCreateWorkspaceOpensItAndTheNewTeamBecomesActive)
{
    installCreateTeamWizard(*state, &window->window);
    TeamsWorkspaceSwitcherSource source(*state);
    WorkspaceSwitcher switcher(&source);
    switcher.choose(QString::fromLatin1(kCreateWorkspaceValue));
    ASSERT_TRUE(test::teamsWiringSpinUntil([this] { return window->window.findChild<CreateTeamWizard*>() != nullptr; }));
    CreateTeamWizard& w = wizard();
    // A tap outside does not close it.
    PanelRoute* route = PanelRoute::of(&w);
    ASSERT_TRUE(route);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(route->isFinished());
    w.nameField()->setText(QStringLiteral("Mobile"));
    test::waitForTask(w.create());
    ASSERT_TRUE(test::teamsWiringSpinUntil([this] { return state->read(workspaceProvider).mode() != QStringLiteral("personal"); }));
    EXPECT_TRUE(backend->store().team(state->read(workspaceProvider).mode()));
    TeamsWorkspaceSwitcherSource::setCreator({});
}

TEST_F(CreateTeamWizardTest, AMissionThatCannotBeMadeIsSaidAndTheTeamStays)
{
    creator->refuse = true;
    auto showing = CreateTeamWizard::show(&window->window, *state);
    CreateTeamWizard& w = wizard();
    w.nameField()->setText(QStringLiteral("Mobile"));
    w.missionTitleField()->setText(QStringLiteral(" Our charter "));
    w.whyField()->setText(QStringLiteral("To ship"));
    test::waitForTask(w.create());
    const std::optional<QString> id = test::waitForTask(std::move(showing));
    ASSERT_TRUE(id);
    EXPECT_TRUE(backend->store().team(*id));
    ASSERT_EQ(creator->calls.size(), 1);
    EXPECT_EQ(creator->calls[0][2], QStringLiteral("Our charter"));
    EXPECT_EQ(window->snacks->currentText(),
              QStringLiteral("Team created, but its mission document could not be set up. Set it from the team page."));
    EXPECT_EQ(window->snacks->queuedCount(), 0);
}

TEST_F(CreateTeamWizardTest, ARefusedCreateClosesWithNothingAndSendsNothingMore)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams"),
                           devbackend::ScriptedAnswer{403, {}, QByteArray(R"({"detail": "No more teams"})"), 0, false, false, 1});
    auto showing = CreateTeamWizard::show(&window->window, *state);
    CreateTeamWizard& w = wizard();
    w.nameField()->setText(QStringLiteral("Mobile"));
    w.whatField()->setText(QStringLiteral("Apps"));
    w.serverSwitch()->toggle();
    w.choose(WizardInvitee{bob.userId, QStringLiteral("Bob")});
    backend->clearRequestLog();
    test::waitForTask(w.create());
    EXPECT_EQ(test::waitForTask(std::move(showing)), std::nullopt);
    EXPECT_TRUE(creator->calls.isEmpty());
    QStringList writes;
    for (const auto& request : backend->requestLog()) {
        if (request.method != "GET")
            writes << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    }
    EXPECT_EQ(writes, QStringList{QStringLiteral("POST /api/v1/teams")});
    EXPECT_FALSE(window->snacks->isShowing());
}

} // namespace tolvik
