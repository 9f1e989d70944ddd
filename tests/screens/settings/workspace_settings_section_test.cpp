#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/workspace/workspace_server_page.h"
#include "screens/settings/workspace/workspace_settings_section.h"
#include "services/documents/document_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/acme_workspace_fixture.h"
#include "store.h"
#include "support/ui/shown_widgets.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"
#include "services/auth/process_sign_in.h"
#include "utils/time/clock.h"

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
    CountingDocumentService()
        : DocumentService(process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance())
    {
    }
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

class WorkspaceSettingsSectionTest : public test::AcmeWorkspaceTest
{
protected:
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
        AcmeWorkspaceTest::TearDown();
    }

    void open(WorkspaceSettingsPart part, int width = 700)
    {
        WorkspaceSettingsSection::Options options;
        options.go = [this](const QString& location) { visited << location; };
        options.calls = WorkspaceSettingsCalls::forWindow(*state, &documents);
        page = std::make_unique<WorkspaceSettingsSection>(*state, part, std::move(options), &window->window);
        page->resize(width, 800);
        page->show();
    }
    bool detailLoaded(const QString& teamId)
    {
        const auto& detail = state->read(teamDetailProvider(teamId)).state();
        return !detail.isLoading && detail.hasValue();
    }
    // Waits until a visible label of the page reads `text`.
    bool showsText(const QString& text) { return test::showsLabelText(page.get(), text); }
    template <typename W>
    W* shown(const QString& name)
    {
        return test::shownChild<W>(page.get(), name);
    }

    QString stranger;
    QStringList visited;
    CountingDocumentService documents;
    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<WorkspaceSettingsSection> page;
};

TEST_F(WorkspaceSettingsSectionTest, APlainMemberAndTheOwnSpaceGetNoticesOnEveryPage)
{
    loadBackendEnvironment();
    activate(alicePersonal);
    open(WorkspaceSettingsPart::danger);
    EXPECT_TRUE(showsText(QStringLiteral("Your own space has no workspace settings")));

    page.reset();
    signedIn = bob;
    signInAndFetch(bob);
    activate(acme);
    for (WorkspaceSettingsPart part :
         {WorkspaceSettingsPart::general, WorkspaceSettingsPart::server, WorkspaceSettingsPart::danger}) {
        open(part);
        ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return page->viewerRole() == QStringLiteral("member"); }));
        EXPECT_TRUE(showsText(QStringLiteral("Only workspace admins can change these settings")));
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("settings-danger")), nullptr);
    }
    // Nobody asked for the server's token on a member's behalf.
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/server"), "GET").isEmpty());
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

TEST_F(WorkspaceSettingsSectionTest, AtPhoneWidthTheMemberSummaryIsReadInFull)
{
    activate(acme);
    open(WorkspaceSettingsPart::general, 400);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return shown<QLabel>(QStringLiteral("workspace-members-summary")); }));
    auto* summary = shown<QLabel>(QStringLiteral("workspace-members-summary"));
    auto* link = shown<QWidget>(QStringLiteral("settings-members-link"));
    ASSERT_NE(link, nullptr);
    QCoreApplication::sendPostedEvents();
    const QRect inLink(summary->mapTo(link, QPoint(0, 0)), summary->size());
    // Clear of the card's rounded edge, and on one line while the row has the room for it.
    EXPECT_GT(inLink.left(), 0) << inLink.left();
    EXPECT_LT(inLink.right(), link->width() - 1) << inLink.right() << " in " << link->width();
    const QFontMetrics metrics(summary->font());
    EXPECT_LE(metrics.horizontalAdvance(summary->text()), summary->contentsRect().width())
        << summary->contentsRect().width();
    EXPECT_LE(link->mapTo(page.get(), QPoint(link->width(), 0)).x(), page->width());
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

// ---- the server page ----

TEST(WorkspaceServerTexts, TokensRegionsCreditsAndTheModelLine)
{
    const QString stars(20, QLatin1Char('*'));
    const QString forty = QStringLiteral("abcdefghij").repeated(3) + QStringLiteral("0123456789");
    EXPECT_EQ(workspaceServerMaskedToken(QStringLiteral("abc")), stars + QStringLiteral("abc"));
    EXPECT_EQ(workspaceServerMaskedToken(forty), stars + QStringLiteral("6789"));
    EXPECT_EQ(workspaceServerRegionLabel(QStringLiteral("fra")), QStringLiteral("fra - Frankfurt, DE"));
    EXPECT_EQ(workspaceServerRegionLabel(QStringLiteral("sin")), QStringLiteral("sin - Singapore"));
    EXPECT_EQ(workspaceServerRegionLabel(QStringLiteral("mars-1")), QStringLiteral("mars-1"));

    const struct
    {
        qint64 credits;
        double fraction;
        bool depleted;
        bool low;
    } levels[] = {{-5, 0, true, true}, {0, 0, true, true}, {99, 0.099, false, true}, {100, 0.1, false, false},
                  {2500, 1, false, false}};
    for (const auto& c : levels) {
        const WorkspaceServerCredits level = workspaceServerCredits(c.credits);
        EXPECT_DOUBLE_EQ(level.fraction, c.fraction) << c.credits;
        EXPECT_EQ(level.depleted, c.depleted) << c.credits;
        EXPECT_EQ(level.low, c.low) << c.credits;
    }
    for (const char* running : {"online", "configured"})
        EXPECT_TRUE(workspaceServerRunning(QString::fromLatin1(running)));
    for (const char* stopped : {"stopped", "offline", "unconfigured"})
        EXPECT_FALSE(workspaceServerRunning(QString::fromLatin1(stopped)));

    Team team;
    EXPECT_EQ(workspaceServerModelLine(team), QStringLiteral("default / default"));
    team.aiModelProvider = QStringLiteral(" Anthropic ");
    EXPECT_EQ(workspaceServerModelLine(team), QStringLiteral("anthropic / default"));
    team.aiModelProvider = QStringLiteral("gemini");
    team.aiModelName = QStringLiteral("flash");
    EXPECT_EQ(workspaceServerModelLine(team), QStringLiteral("default / flash"));

    // Blanks are left out of what the dialogs send.
    const ServerConfigChanges model = workspaceServerModelChanges(QString(), QStringLiteral("   "));
    EXPECT_EQ(model.aiModelProvider, QStringLiteral("fireworks"));
    EXPECT_FALSE(model.aiModelName);
    EXPECT_EQ(workspaceServerModelChanges(QStringLiteral("anthropic"), QStringLiteral(" opus ")).aiModelName,
              QStringLiteral("opus"));
    const ServerConfigChanges character = workspaceServerCharacterChanges(QStringLiteral(" Atlas "), QStringLiteral(" "));
    EXPECT_EQ(character.aiCharacterName, QStringLiteral("Atlas"));
    EXPECT_FALSE(character.aiCharacterPrompt);
    EXPECT_FALSE(character.aiModelProvider);
}

TEST(WorkspaceServerConfigRowTest, StacksWhenNarrowAndCopiesTheWholeValue)
{
    test::SnackWindow window;
    QStringList copied;
    setClipboardWriter([&](const QString& text) {
        copied << text;
        return true;
    });
    auto* row = new WorkspaceServerConfigRow({QStringLiteral("Server Token"), workspaceServerMaskedToken(QStringLiteral("secret-1234")),
                                              QStringLiteral("secret-1234"), true, {}},
                                             &window.window);
    row->show();
    row->resize(500, 40);
    EXPECT_FALSE(row->isStacked());
    row->resize(379, 80);
    EXPECT_TRUE(row->isStacked());
    auto* copy = row->findChild<AppInteraction*>(QStringLiteral("workspace-server-copy"));
    ASSERT_NE(copy, nullptr);
    Q_EMIT copy->tapped();
    EXPECT_EQ(copied, QStringList{QStringLiteral("secret-1234")});
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Copied"));

    // "Not set" offers nothing to copy.
    auto* unset = new WorkspaceServerConfigRow({QStringLiteral("Server Token"), QStringLiteral("Not set"), std::nullopt, false, {}},
                                               &window.window);
    EXPECT_EQ(unset->findChild<AppInteraction*>(QStringLiteral("workspace-server-copy")), nullptr);
    setClipboardWriter({});
}

class WorkspaceServerPageTest : public WorkspaceSettingsSectionTest
{
protected:
    void SetUp() override
    {
        WorkspaceSettingsSectionTest::SetUp();
        // The server calls need the backend's address.
        loadBackendEnvironment();
    }
    // The workspace's server as the stand-in keeps it.
    void putServer(const QString& teamId, Json server)
    {
        backend->store().setMeta(QStringLiteral("team_server:") + teamId, QString::fromStdString(server.dump()));
    }
    QString valueOf(const QString& rowName)
    {
        auto* row = page->findChild<QWidget*>(rowName);
        auto* value = row ? row->findChild<QLabel*>(QStringLiteral("workspace-server-value")) : nullptr;
        return value ? value->text() : QString();
    }
    // Waits until that row reads `text`.
    bool rowReads(const QString& rowName, const QString& text)
    {
        return test::teamsWiringSpinUntil([&] { return valueOf(rowName) == text; });
    }
};

TEST_F(WorkspaceServerPageTest, TheServerCardMasksTheTokenAndShowsDepletedCredits)
{
    const QString token = QStringLiteral("tok_").repeated(10);
    putServer(acme, Json{{"status", "configured"}, {"token", token.toStdString()}, {"credits", 0}, {"region", "lhr"},
                         {"config", Json::object()}});
    QStringList copied;
    setClipboardWriter([&](const QString& text) {
        copied << text;
        return true;
    });
    activate(acme);
    open(WorkspaceSettingsPart::server);
    EXPECT_TRUE(rowReads(QStringLiteral("workspace-server-token"), QString(20, QLatin1Char('*')) + QStringLiteral("tok_")));
    EXPECT_TRUE(rowReads(QStringLiteral("workspace-server-region"), QStringLiteral("lhr - London, UK")));
    EXPECT_TRUE(rowReads(QStringLiteral("workspace-server-model"), QStringLiteral("default / default")));
    EXPECT_TRUE(rowReads(QStringLiteral("workspace-server-character"), QStringLiteral("Default")));
    EXPECT_NE(shown<QWidget>(QStringLiteral("workspace-server-depleted")), nullptr);
    auto* toggle = shown<AppButton>(QStringLiteral("workspace-server-toggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->label(), QStringLiteral("Stop"));
    EXPECT_EQ(toggle->variant(), AppButtonVariant::destructive);
    // The owner of a provisioned server may destroy it.
    EXPECT_NE(shown<AppButton>(QStringLiteral("workspace-server-destroy")), nullptr);

    auto* tokenRow = page->findChild<WorkspaceServerConfigRow*>(QStringLiteral("workspace-server-token"));
    ASSERT_NE(tokenRow, nullptr);
    tokenRow->copy();
    EXPECT_EQ(copied, QStringList{token});
    setClipboardWriter({});
}

TEST_F(WorkspaceServerPageTest, AnAdminWhoIsNotTheOwnerCannotDestroyAndRefusalsAreTold)
{
    stranger = backend->createTeam(QStringLiteral("Elsewhere"), QStringLiteral("company"), bob.userId);
    backend->addTeamMember(stranger, alice.userId, QStringLiteral("admin"));
    putServer(stranger, Json{{"status", "online"}, {"credits", 500}, {"config", Json::object()}});
    test::waitForTask(teams().refreshTeams());
    activate(stranger);
    open(WorkspaceSettingsPart::server);
    auto* toggle = shown<AppButton>(QStringLiteral("workspace-server-toggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(page->viewerRole(), QStringLiteral("admin"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("workspace-server-destroy")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("workspace-server-depleted")), nullptr);
    // The stand-in's server has no token of its own here.
    EXPECT_TRUE(rowReads(QStringLiteral("workspace-server-token"), QStringLiteral("Not set")));

    const QString stop = QStringLiteral("/api/v1/teams/") + stranger + QStringLiteral("/server/stop");
    backend->overrideRoute("POST", stop, devbackend::ScriptedAnswer::json(500, Json{{"detail", "busy"}}));
    test::waitForTask(page->startOrStopServer(true));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Failed to stop server"));
    EXPECT_FALSE(page->serverBusy());
}

TEST_F(WorkspaceServerPageTest, SavingTheModelOfAFreshServerSendsTheProviderAlone)
{
    putServer(acme, Json{{"status", "online"}, {"credits", 1000}, {"config", Json::object()}});
    activate(acme);
    open(WorkspaceSettingsPart::server);
    ASSERT_TRUE(rowReads(QStringLiteral("workspace-server-model"), QStringLiteral("default / default")));
    Team fresh;
    fresh.id = acme;
    WorkspaceServerModelDialog dialog(fresh);
    EXPECT_EQ(dialog.provider()->value().toString(), QStringLiteral("fireworks"));
    EXPECT_TRUE(dialog.name()->text().isEmpty());
    test::waitForTask(page->saveServerConfig(dialog.changes()));
    const auto puts = backend->requestsTo(QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/server"), "PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(puts.first().body)), std::optional<Json>(Json{{"ai_model_provider", "fireworks"}}));
    // The refreshed workspace shows the choice.
    EXPECT_TRUE(rowReads(QStringLiteral("workspace-server-model"), QStringLiteral("fireworks / default")));
}

TEST_F(WorkspaceServerPageTest, ProvisioningFollowsTheProgressTextsUntilTheServerIsOnline)
{
    activate(acme);
    open(WorkspaceSettingsPart::server);
    auto* provision = shown<AppButton>(QStringLiteral("workspace-server-provision-button"));
    ASSERT_NE(provision, nullptr);
    test::FakeClock clock;
    bool finished = false;
    spawn(
        [](WorkspaceSettingsSection* section, bool* done) -> QCoro::Task<void> {
            co_await section->provision();
            *done = true;
        }(page.get(), &finished),
        "test.provision");
    ASSERT_TRUE(page->provisioning());
    ASSERT_TRUE(showsText(QStringLiteral("Creating Fly.io server...")));
    EXPECT_TRUE(showsText(QStringLiteral("This takes 3-5 minutes. Please wait...")));
    for (int step = 0; step < 20 && !finished; ++step) {
        clock.advanceMs(TeamService::kProvisionPollIntervalMs);
        test::teamsWiringSpinUntil([&] { return finished; }, 300);
    }
    ASSERT_TRUE(finished);
    EXPECT_FALSE(page->provisioning());
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Server provisioned successfully!"));
    EXPECT_NE(shown<QWidget>(QStringLiteral("workspace-server-card")), nullptr);
}

TEST_F(WorkspaceServerPageTest, ARefusedProvisioningSaysSoAndShowsTheIdleCardAgain)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/server/provision"),
                           devbackend::ScriptedAnswer::json(402, Json{{"detail", "No credits"}}));
    activate(acme);
    open(WorkspaceSettingsPart::server);
    ASSERT_NE(shown<AppButton>(QStringLiteral("workspace-server-provision-button")), nullptr);
    test::waitForTask(page->provision());
    EXPECT_FALSE(page->provisioning());
    EXPECT_TRUE(page->provisioningStatus().isEmpty());
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Provisioning failed. Please try again."));
    EXPECT_NE(shown<AppButton>(QStringLiteral("workspace-server-provision-button")), nullptr);
}

} // namespace tolvik
