#include "core/config/app_constants.h"
#include "screens/settings/agents/configured_agent_card.h"
#include "screens/settings/agents/configured_agents_section.h"
#include "services/auth_http/dio_service.h"
#include "services/http/http_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/requests_settled.h"
#include "support/ui/agents_settings_fixture.h"
#include "support/ui/shown_widgets.h"
#include "support/wait_for_task.h"
#include "screens/settings/document_text_setting.h"
#include "widgets/library/library_chip.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace tolvik {
namespace {

class ConfiguredAgentsSectionTest : public ::testing::Test, public test::AgentsSettingsFixture
{
protected:
    ConfiguredAgentsSection* open(std::optional<QString> agentId = std::nullopt)
    {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        section = new ConfiguredAgentsSection(state(), ConfiguredAgentsSection::Options{std::move(agentId), scroll});
        scroll->setWidget(section);
        show(scroll);
        EXPECT_TRUE(test::pumpUntil([&] {
            const ConfiguredAgentsState& now = state().read(configuredAgentsProvider).state();
            return now.hydrated && !now.loading;
        }));
        test::drainEvents();
        return section;
    }

    ConfiguredAgentsState agents() { return state().read(configuredAgentsProvider).state(); }

    ConfiguredAgentsSection* section = nullptr;
};

TEST_F(ConfiguredAgentsSectionTest, ANewAgentOpensAloneWithItsNameSelected)
{
    configured.server = {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"))};
    open();
    section->toggle(QStringLiteral("a1"));
    test::drainEvents();
    EXPECT_EQ(section->expandedId(), QStringLiteral("a1"));
    configured.createdName = QStringLiteral("New agent");
    // Outside a workspace there is no menu: the button creates a personal agent.
    tap(find(QStringLiteral("configured-agent-new")));
    ASSERT_TRUE(test::pumpUntil([&] { return section->expandedId() == QStringLiteral("agent-1"); }));
    ASSERT_EQ(configured.callsOf(QStringLiteral("create")).size(), 1);
    EXPECT_EQ(configured.callsOf(QStringLiteral("create")).first().teamId, std::nullopt);
    EXPECT_EQ(find(QStringLiteral("configured-agent-editor-a1")), nullptr);
    AgentAutosaveText* name = section->card(QStringLiteral("agent-1"))->nameField();
    ASSERT_NE(name, nullptr);
    auto* line = qobject_cast<QLineEdit*>(name->input()->editor());
    ASSERT_TRUE(test::pumpUntil([&] { return line->hasFocus(); }));
    EXPECT_EQ(line->selectedText(), QStringLiteral("New agent"));
}

TEST_F(ConfiguredAgentsSectionTest, AWorkspaceAdminChoosesTheKindFromAMenu)
{
    AgentWorkspace workspace;
    workspace.workspaceId = QStringLiteral("acme");
    workspace.workspaceName = QStringLiteral("Acme");
    workspace.isAdmin = true;
    setWorkspace(workspace);
    open();
    tap(find(QStringLiteral("configured-agent-new")));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("configured-agent-new-workspace")) != nullptr; }));
    EXPECT_TRUE(configured.callsOf(QStringLiteral("create")).isEmpty());
    tap(find(QStringLiteral("configured-agent-new-workspace")));
    ASSERT_TRUE(test::pumpUntil([&] { return configured.callsOf(QStringLiteral("create")).size() == 1; }));
    EXPECT_EQ(configured.callsOf(QStringLiteral("create")).first().teamId, QStringLiteral("acme"));
}

TEST_F(ConfiguredAgentsSectionTest, TheLinkedAgentOpensOnceWhenItIsListed)
{
    ConfiguredAgent elsewhere = test::agentsUiAgent(QStringLiteral("other"), QStringLiteral("Elsewhere"));
    elsewhere.kind = ConfiguredAgentKind::workspace;
    elsewhere.workspaceId = QStringLiteral("another-workspace");
    configured.server = {elsewhere};
    open(QStringLiteral("late"));
    EXPECT_EQ(section->card(QStringLiteral("other")), nullptr);
    EXPECT_EQ(section->expandedId(), std::nullopt);
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("No agents yet.")));

    configured.server.append(test::agentsUiAgent(QStringLiteral("late"), QStringLiteral("Late")));
    test::waitForTask(state().read(configuredAgentsProvider).refresh(QStringLiteral("u1"), QStringLiteral("personal-team")));
    test::drainEvents();
    EXPECT_EQ(section->expandedId(), QStringLiteral("late"));
    section->toggle(QStringLiteral("late"));
    test::drainEvents();
    test::waitForTask(state().read(configuredAgentsProvider).refresh(QStringLiteral("u1"), QStringLiteral("personal-team")));
    test::drainEvents();
    EXPECT_EQ(section->expandedId(), std::nullopt);
}

TEST_F(ConfiguredAgentsSectionTest, ACardTheUserMayNotChangeIsReadOnly)
{
    ConfiguredAgent agent = test::agentsUiAgent(QStringLiteral("ro"), QStringLiteral("Watcher"), false);
    agent.skillTags = {QStringLiteral("hiring")};
    agent.model = QStringLiteral("gpt-x");
    AgentWorkspace workspace;
    workspace.workspaceId = QStringLiteral("personal-team");
    workspace.isPersonal = true;
    setWorkspace(workspace);
    configured.server = {agent};
    open(QStringLiteral("ro"));
    ASSERT_EQ(section->expandedId(), QStringLiteral("ro"));
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("Only its owner or a workspace admin can change it.")));
    ConfiguredAgentCard* card = section->card(QStringLiteral("ro"));
    EXPECT_FALSE(card->nameField()->input()->isEditable());
    EXPECT_EQ(card->briefField()->saveButton(), nullptr);
    EXPECT_FALSE(card->briefField()->input()->isEditable());
    auto* chip = find<LibraryChip>(QStringLiteral("configured-agent-team-personal-team"));
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->interactionEnabled());
    EXPECT_NE(find(QStringLiteral("configured-agent-model-text-ro")), nullptr);
    EXPECT_EQ(find(QStringLiteral("configured-agent-model-ro")), nullptr);
    EXPECT_NE(find(QStringLiteral("configured-agent-skill-hiring")), nullptr);
    EXPECT_EQ(find(QStringLiteral("configured-agent-skill-remove-hiring")), nullptr);
    EXPECT_EQ(find(QStringLiteral("configured-agent-add-skills-ro")), nullptr);
    EXPECT_EQ(find(QStringLiteral("configured-agent-archive-ro")), nullptr);
    EXPECT_EQ(find(QStringLiteral("configured-agent-save-ro")), nullptr);
}

TEST_F(ConfiguredAgentsSectionTest, TwentySeatsDisableTheChipsNotChosenYet)
{
    AgentWorkspace workspace;
    workspace.workspaceId = QStringLiteral("w");
    workspace.workspaceName = QStringLiteral("W");
    for (int i = 0; i < 21; ++i) {
        Team group;
        group.id = QStringLiteral("g%1").arg(i);
        group.name = QStringLiteral("Group %1").arg(i);
        workspace.groups.append(group);
    }
    setWorkspace(workspace);
    ConfiguredAgent agent = test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"));
    for (int i = 0; i < 20; ++i)
        agent.seatTeamIds.append(QStringLiteral("g%1").arg(i));
    configured.server = {agent};
    open(QStringLiteral("a1"));
    EXPECT_TRUE(find<LibraryChip>(QStringLiteral("configured-agent-team-g0"))->interactionEnabled());
    EXPECT_FALSE(find<LibraryChip>(QStringLiteral("configured-agent-team-g20"))->interactionEnabled());
    EXPECT_FALSE(find<LibraryChip>(QStringLiteral("configured-agent-team-w"))->interactionEnabled());
    tap(find(QStringLiteral("configured-agent-team-g0")));
    ASSERT_TRUE(test::pumpUntil([&] { return find<LibraryChip>(QStringLiteral("configured-agent-team-g20"))
                                                 && find<LibraryChip>(QStringLiteral("configured-agent-team-g20"))->interactionEnabled(); }));
    EXPECT_EQ(configured.callsOf(QStringLiteral("update")).first().patch.seatTeamIds->size(), 19);
}

TEST_F(ConfiguredAgentsSectionTest, TheNameIsSavedAfterAPauseAndOnlyWhenValidAndChanged)
{
    test::FakeClock clock;
    configured.server = {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"))};
    open(QStringLiteral("a1"));
    AgentAutosaveText* name = section->card(QStringLiteral("a1"))->nameField();
    const struct
    {
        QString typed;
        QString error;
    } refused[] = {
        {QStringLiteral("   "), QStringLiteral("A name is required")},
        {QString(61, QLatin1Char('n')), QStringLiteral("At most 60 characters")},
        {QStringLiteral("  Scout  "), QString()},
    };
    for (const auto& c : refused) {
        name->input()->setText(c.typed);
        EXPECT_EQ(name->errorText(), c.error);
        clock.advanceMs(AgentAutosaveText::kDelayMs);
        test::drainEvents();
    }
    EXPECT_TRUE(configured.callsOf(QStringLiteral("update")).isEmpty());
    name->input()->setText(QStringLiteral(" Ranger "));
    clock.advanceMs(AgentAutosaveText::kDelayMs - 1);
    EXPECT_TRUE(configured.callsOf(QStringLiteral("update")).isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return configured.callsOf(QStringLiteral("update")).size() == 1; }));
    EXPECT_EQ(configured.callsOf(QStringLiteral("update")).first().patch.displayName, QStringLiteral("Ranger"));
}

TEST_F(ConfiguredAgentsSectionTest, UndoOfAnArchiveBelongsToTheUserWhoArchived)
{
    test::FakeClock clock;
    configured.server = {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout")),
                         test::agentsUiAgent(QStringLiteral("a2"), QStringLiteral("Second"))};
    open(QStringLiteral("a1"));
    tap(find(QStringLiteral("configured-agent-archive-a1")));
    ASSERT_TRUE(test::pumpUntil([&] { return test::showsLabelText(&shown.window, QStringLiteral("Agent archived")); }));
    EXPECT_EQ(agents().agents.size(), 1);

    // Someone else signs in before Undo is tapped: nothing is restored for them.
    state().read(test::agentsUiUser).setState(QStringLiteral("u2"));
    test::drainEvents();
    QPushButton* undo = shown.window.findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(undo, nullptr);
    tap(undo);
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_TRUE(configured.callsOf(QStringLiteral("restore")).isEmpty());
}

TEST_F(ConfiguredAgentsSectionTest, UndoWithinTenSecondsPutsTheAgentBackAtItsPlace)
{
    test::FakeClock clock;
    configured.server = {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout")),
                         test::agentsUiAgent(QStringLiteral("a2"), QStringLiteral("Second"))};
    open(QStringLiteral("a1"));
    tap(find(QStringLiteral("configured-agent-archive-a1")));
    ASSERT_TRUE(test::pumpUntil([&] { return shown.window.findChild<QPushButton*>(QStringLiteral("snackBarAction")) != nullptr; }));
    tap(shown.window.findChild<QPushButton*>(QStringLiteral("snackBarAction")));
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return configured.callsOf(QStringLiteral("restore")).size() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return agents().agents.size() == 2; }));
    EXPECT_EQ(agents().agents.first().actorId, QStringLiteral("a1"));
}

TEST_F(ConfiguredAgentsSectionTest, AnArchiveWithTheServerUnreachablePutsTheAgentBack)
{
    // A loopback port nothing listens on.
    AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:9"));
    HttpTransport::setTrustedHosts({QStringLiteral("http://127.0.0.1:9")});
    ConfiguredAgentsService offline(std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::none()),
                                    &configured.preferences());
    configuredService = &offline;
    offline.writeCache(QStringLiteral("u1"), QStringLiteral("personal-team"),
                       {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"))});
    open(QStringLiteral("a1"));
    ASSERT_EQ(agents().agents.size(), 1);
    tap(find(QStringLiteral("configured-agent-archive-a1")));
    ASSERT_TRUE(test::pumpUntil([&] {
        return test::showsLabelText(&shown.window,
                              QStringLiteral("Couldn't archive the agent. Couldn't reach the server. Check your connection and try again."));
    }, 15000));
    EXPECT_EQ(agents().agents.size(), 1);
    test::settleRequests();
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik
