#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/workspace_settings_section.h"
#include "services/documents/document_service.h"
#include "support/teams_wiring_fixture.h"
#include "support/ui/snack_window.h"
#include "utils/json/json_read.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_empty_state.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {

TEST(WorkspaceSettingsTexts, MemberSummaryCountsMembersAndInvitesInTheirNumber)
{
    const struct
    {
        int members;
        int invites;
        const char* text;
    } cases[] = {
        {1, 0, "1 member · 0 invites pending"},
        {12, 1, "12 members · 1 invite pending"},
        {0, 2, "0 members · 2 invites pending"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspaceMembersSummary(c.members, c.invites), QString::fromUtf8(c.text));
    EXPECT_EQ(workspaceMissionTitle(QStringLiteral("Acme")), QStringLiteral("Acme — Mission"));
    EXPECT_EQ(workspaceMissionTemplate(),
              QStringLiteral("## Why\n\nWhy does this team exist?\n\n## What\n\nWhat is our mission?"));
    EXPECT_EQ(workspaceServerStatusLabel(QStringLiteral("suspended")), QStringLiteral("SUSPENDED"));
    EXPECT_EQ(workspaceServerStatusLabel(QStringLiteral("rebooting")), QStringLiteral("REBOOTING"));
}

// Counts the mission reads that reach the backend.
class CountingDocumentService final : public DocumentService
{
public:
    QCoro::Task<std::optional<Document>> getDocument(QString id) override
    {
        ++reads;
        ++pending;
        std::optional<Document> found = co_await DocumentService::getDocument(std::move(id));
        --pending;
        co_return found;
    }
    int reads = 0;
    int pending = 0;
};

class WorkspaceSettingsSectionTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        alicePersonal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("member"));
        state->read(workspaceProvider);
        signInAlice();
    }
    void TearDown() override
    {
        page.reset();
        window.reset();
        // Member and detail loads the page started finish before the state goes.
        for (const QString& id : {alicePersonal, acme, stranger}) {
            if (!id.isEmpty() && state->contains(teamMembersProvider(id)))
                test::teamsWiringSpinUntil([&] { return !state->read(teamMembersProvider(id)).state().isLoading; });
            if (!id.isEmpty() && state->contains(teamDetailProvider(id)))
                test::teamsWiringSpinUntil([&] { return !state->read(teamDetailProvider(id)).state().isLoading; });
        }
        test::teamsWiringSpinUntil([&] { return documents.pending == 0; });
        TeamsWiringTest::TearDown();
    }

    void activate(const QString& teamId) { test::waitForTask(state->read(workspaceProvider).switchWorkspace(teamId)); }
    void open(WorkspaceSettingsPart part)
    {
        WorkspaceSettingsSection::Options options;
        options.go = [this](const QString& location) { visited << location; };
        options.documents = &documents;
        page = std::make_unique<WorkspaceSettingsSection>(*state, part, std::move(options), &window->window);
        page->resize(700, 600);
        page->show();
    }
    bool detailLoaded(const QString& teamId)
    {
        const auto& detail = state->read(teamDetailProvider(teamId)).state();
        return !detail.isLoading && detail.hasValue();
    }
    // Waits until a visible label of the page reads `text`.
    bool showsText(const QString& text)
    {
        return test::teamsWiringSpinUntil([&] {
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (label->isVisibleTo(page.get()) && label->text() == text)
                    return true;
            }
            return false;
        });
    }
    template <typename W>
    W* shown(const QString& name)
    {
        W* found = nullptr;
        test::teamsWiringSpinUntil([&] {
            found = page->findChild<W*>(name);
            return found && found->isVisibleTo(page.get());
        });
        return found;
    }

    QString alicePersonal;
    QString acme;
    QString stranger;
    QStringList visited;
    CountingDocumentService documents;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<WorkspaceSettingsSection> page;
};

TEST_F(WorkspaceSettingsSectionTest, APlainMemberAndTheOwnSpaceGetNoticesOnEveryPage)
{
    activate(alicePersonal);
    open(WorkspaceSettingsPart::danger);
    EXPECT_TRUE(showsText(QStringLiteral("Your own space has no workspace settings")));

    page.reset();
    signedIn = bob;
    signInAndFetch(bob);
    activate(acme);
    for (WorkspaceSettingsPart part : {WorkspaceSettingsPart::general, WorkspaceSettingsPart::danger}) {
        open(part);
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return page->viewerRole() == QStringLiteral("member"); }));
        EXPECT_TRUE(showsText(QStringLiteral("Only workspace admins can change these settings")));
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("settings-danger")), nullptr);
    }
}

TEST_F(WorkspaceSettingsSectionTest, GeneralPageCountsMembersAndPendingInvites)
{
    for (int i = 0; i < 10; ++i) {
        const test::DevBackendAccount extra = backend.createAccount(QStringLiteral("p%1@example.com").arg(i),
                                                              QStringLiteral("P%1").arg(i));
        backend->addTeamMember(acme, extra.userId, QStringLiteral("member"));
    }
    CreateInviteOptions invite;
    invite.inviteeEmail = QStringLiteral("carol@example.com");
    invite.role = QStringLiteral("member");
    test::waitForTask(service->createInvite(acme, invite));
    activate(acme);
    open(WorkspaceSettingsPart::general);
    EXPECT_TRUE(showsText(QStringLiteral("12 members · 1 invite pending")));
    EXPECT_EQ(page->viewerRole(), QStringLiteral("owner"));
    EXPECT_EQ(page->workspaceId(), acme);
    auto* link = shown<AppInteraction>(QStringLiteral("settings-members-link"));
    ASSERT_NE(link, nullptr);
    Q_EMIT link->tapped();
    EXPECT_EQ(visited, QStringList{QStringLiteral("/team/people")});
}

TEST_F(WorkspaceSettingsSectionTest, CreatingTheMissionLinksItAndReadsItOncePerLoad)
{
    activate(acme);
    open(WorkspaceSettingsPart::general);
    ASSERT_NE(shown<AppButton>(QStringLiteral("workspace-mission-create")), nullptr);
    EXPECT_EQ(documents.reads, 0);

    test::waitForTask(page->createMission());
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Mission document created"));
    // The new document's title and template show once the detail names it.
    EXPECT_TRUE(showsText(QStringLiteral("Acme — Mission")));
    EXPECT_TRUE(showsText(workspaceMissionTemplate()));
    const int afterCreate = documents.reads;
    EXPECT_EQ(afterCreate, 1);

    // Builds caused by other changes ask nothing again.
    backend->addTeamMember(acme, backend.createAccount(QStringLiteral("d@example.com"), QStringLiteral("D")).userId,
                           QStringLiteral("member"));
    test::waitForTask(teams().refreshTeams());
    QCoreApplication::processEvents();
    EXPECT_EQ(documents.reads, afterCreate);
    // A fresh load of the detail asks once more.
    invalidateTeamDetail(*state, acme);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return documents.reads == afterCreate + 1; }));

    auto* edit = shown<AppButton>(QStringLiteral("workspace-mission-edit"));
    ASSERT_NE(edit, nullptr);
    Q_EMIT edit->tapped();
    ASSERT_EQ(visited.size(), 1);
    EXPECT_TRUE(visited.first().startsWith(QStringLiteral("/documents?id=")));
}

TEST_F(WorkspaceSettingsSectionTest, AMissionThatCannotBeMadeSaysWhy)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/documents/"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Disk full"}}));
    activate(acme);
    open(WorkspaceSettingsPart::general);
    ASSERT_NE(shown<AppButton>(QStringLiteral("workspace-mission-create")), nullptr);
    test::waitForTask(page->createMission());
    EXPECT_TRUE(window->snacks->currentText().startsWith(QStringLiteral("Failed to create mission: ")));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme, "PATCH").isEmpty());
}

TEST_F(WorkspaceSettingsSectionTest, RenameSendsOnlyANewNonBlankName)
{
    activate(acme);
    open(WorkspaceSettingsPart::general);
    ASSERT_TRUE(showsText(QStringLiteral("Acme")));
    const QString path = QStringLiteral("/api/v1/teams/") + acme;
    for (const std::optional<QString>& unchanged :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("   ")),
          std::optional<QString>(QStringLiteral(" Acme "))})
        test::waitForTask(page->applyRename(unchanged));
    EXPECT_TRUE(backend->requestsTo(path, "PATCH").isEmpty());

    test::waitForTask(page->applyRename(QStringLiteral("  Acme <b>Labs</b> ")));
    ASSERT_EQ(backend->requestsTo(path, "PATCH").size(), 1);
    // The name is shown as typed, not as markup.
    EXPECT_TRUE(showsText(QStringLiteral("Acme <b>Labs</b>")));
}

TEST_F(WorkspaceSettingsSectionTest, DangerPageLeavesOrDeletesByRole)
{
    activate(acme);
    open(WorkspaceSettingsPart::danger);
    auto* button = shown<AppButton>(QStringLiteral("settings-danger"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), QStringLiteral("Delete workspace"));
    test::waitForTask(page->leaveOrDelete(false));
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme, "DELETE").isEmpty());
    test::waitForTask(page->leaveOrDelete(true));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
}

TEST_F(WorkspaceSettingsSectionTest, AFailedDetailFallsBackToTheListedTeam)
{
    stranger = backend->createTeam(QStringLiteral("Elsewhere"), QStringLiteral("company"), bob.userId);
    backend->addTeamMember(stranger, alice.userId, QStringLiteral("admin"));
    test::waitForTask(teams().refreshTeams());
    activate(stranger);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/") + stranger,
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    open(WorkspaceSettingsPart::general);
    // The listed team stands in for the failed detail.
    EXPECT_TRUE(showsText(QStringLiteral("Elsewhere")));
    EXPECT_EQ(page->viewerRole(), QStringLiteral("admin"));
}

} // namespace tolvik
