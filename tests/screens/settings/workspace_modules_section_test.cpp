#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/workspace/teams_workspace_source.h"
#include "screens/settings/workspace/workspace_modules_section.h"
#include "support/fixtures/acme_workspace_fixture.h"
#include "support/ui/shown_widgets.h"
#include "support/ui/snack_window.h"
#include "widgets/settings/settings_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace tolvik {

TEST(WorkspaceModuleTexts, AChannelNoteNamesTheFirstChannelTheModuleReaches)
{
    for (WorkspaceModule module : kAllWorkspaceModules) {
        EXPECT_FALSE(workspaceModuleDescription(module).isEmpty());
        // The highest channel shows everything, so it never needs a note.
        EXPECT_EQ(workspaceModuleChannelNote(module, BuildChannel::alpha), std::nullopt);
        const std::optional<QString> note = workspaceModuleChannelNote(module, BuildChannel::production);
        if (moduleReachesChannel(module, BuildChannel::production)) {
            EXPECT_EQ(note, std::nullopt);
        } else {
            const QString first = moduleReachesChannel(module, BuildChannel::beta) ? QStringLiteral("Beta")
                                                                                   : QStringLiteral("Alpha");
            EXPECT_EQ(note, QStringLiteral("Appears only on the ") + first + QStringLiteral(" build channel."));
        }
    }
}

TEST(WorkspaceModulesPage, AWorkspaceNotYetListedShowsFourDisabledSwitchesAndWaits)
{
    WorkspaceModulesView view;
    view.admin = true;
    int asked = 0;
    view.setModule = [&asked](WorkspaceModule, bool) { ++asked; };
    QWidget root;
    QWidget* page = buildWorkspaceModulesPage(view, 0, &root);
    for (WorkspaceModule module : kAllWorkspaceModules) {
        auto* row = page->findChild<SettingsSwitchRow*>(QStringLiteral("workspace-module-") + workspaceModuleWire(module));
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->value());
        EXPECT_FALSE(row->isInteractive());
        row->toggle();
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("workspace-modules-note")), nullptr);
    auto* waiting = page->findChild<QLabel*>(QStringLiteral("workspace-modules-waiting"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(), QStringLiteral("Workspace settings will appear when the active workspace loads."));
}

class WorkspaceModulesSectionTest : public test::AcmeWorkspaceTest
{
protected:
    void SetUp() override
    {
        // The feature gates read the teams list through it.
        installTeamsWorkspaceSource();
        AcmeWorkspaceTest::SetUp();
    }
    void TearDown() override
    {
        page.reset();
        window.reset();
        AcmeWorkspaceTest::TearDown();
        uninstallTeamsWorkspaceSource();
    }
    void open(WorkspaceModulesSection::Options options = {})
    {
        page = std::make_unique<WorkspaceModulesSection>(*state, std::move(options), &window->window);
        page->resize(700, 700);
        page->show();
    }
    bool showsText(const QString& text) { return test::showsLabelText(page.get(), text); }
    template <typename W>
    W* shown(const QString& name)
    {
        return test::shownChild<W>(page.get(), name);
    }
    SettingsSwitchRow* moduleSwitch(WorkspaceModule module)
    {
        return shown<SettingsSwitchRow>(QStringLiteral("workspace-module-") + workspaceModuleWire(module));
    }

    std::unique_ptr<test::SnackWindow> window = std::make_unique<test::SnackWindow>();
    std::unique_ptr<WorkspaceModulesSection> page;
};

TEST_F(WorkspaceModulesSectionTest, APersonalWorkspaceKeepsRewardsOnAsAFixedRow)
{
    activate(alicePersonal);
    open();
    ASSERT_TRUE(showsText(QStringLiteral("Rewards and time are always on in a personal workspace.")));
    auto* fixed = shown<SettingsRow>(QStringLiteral("workspace-module-gamification"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_NE(fixed->findChild<QWidget*>(QStringLiteral("workspace-module-check")), nullptr);
    for (WorkspaceModule module : {WorkspaceModule::goals, WorkspaceModule::dashboard, WorkspaceModule::calendar}) {
        auto* row = moduleSwitch(module);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isInteractive());
    }
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("share-history-with-new-members")), nullptr);
}

TEST_F(WorkspaceModulesSectionTest, ARefusedModuleShowsTheBackendsMessageAndSwitchesBack)
{
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/modules/goals"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Nope"}}));
    activate(acme);
    open();
    ASSERT_TRUE(showsText(QStringLiteral("Applies to everyone in Acme. A module's data stays when it is switched off.")));
    auto* goals = moduleSwitch(WorkspaceModule::goals);
    ASSERT_NE(goals, nullptr);
    ASSERT_FALSE(goals->value());
    test::waitForTask(page->setModule(WorkspaceModule::goals, true));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Nope"));
    EXPECT_FALSE(page->savingModule());
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* row = moduleSwitch(WorkspaceModule::goals);
        return row && !row->value() && row->isInteractive();
    }));

    // An accepted change stays.
    test::waitForTask(page->setModule(WorkspaceModule::dashboard, true));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* row = moduleSwitch(WorkspaceModule::dashboard);
        return row && row->value();
    }));
}

TEST_F(WorkspaceModulesSectionTest, ASwitchedModuleKeepsTheFocusOnItsRowThroughTheRebuild)
{
    activate(acme);
    open();
    window->window.show();
    QApplication::setActiveWindow(&window->window);
    auto* goals = moduleSwitch(WorkspaceModule::goals);
    ASSERT_NE(goals, nullptr);
    ASSERT_TRUE(goals->isInteractive());
    goals->switchControl()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), goals->switchControl());
    goals->toggle();
    // Through the save (the row is rebuilt busy, then again when it is done) the focus stays on
    // the goals row, and once it is free again on its switch, ring and all.
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* row = moduleSwitch(WorkspaceModule::goals);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !page->isAncestorOf(focus))
            return false;
        return row && row->value() && row->isInteractive() && focus == row->switchControl();
    })) << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
        << (moduleSwitch(WorkspaceModule::goals) && moduleSwitch(WorkspaceModule::goals)->value());
    auto* rebuilt = moduleSwitch(WorkspaceModule::goals);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->switchControl()->state().focused);
}

TEST_F(WorkspaceModulesSectionTest, APlainMemberSeesDisabledSwitchesAndWhoManagesThem)
{
    signedIn = bob;
    signInAndFetch(bob);
    activate(acme);
    open();
    ASSERT_TRUE(showsText(QStringLiteral("Managed by Acme's admins for everyone here.")));
    for (WorkspaceModule module : kAllWorkspaceModules) {
        auto* row = moduleSwitch(module);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->isInteractive());
    }
}

TEST_F(WorkspaceModulesSectionTest, ARefusedHistoryDefaultReturnsTheOldValue)
{
    // The history default is an alpha feature.
    ASSERT_TRUE(test::waitForTask(service->setBuildChannel(acme, QStringLiteral("alpha"))));
    test::waitForTask(teams().refreshTeams());
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/new-member-history"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    activate(acme);
    ASSERT_TRUE(test::teamsWiringSpinUntil(
        [&] { return state->read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().visible; }));
    open();
    auto* history = shown<SettingsSwitchRow>(QStringLiteral("share-history-with-new-members"));
    ASSERT_NE(history, nullptr);
    const bool before = history->value();
    test::waitForTask(page->setShareHistory(!before));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Could not update the workspace default"));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* row = page->findChild<SettingsSwitchRow*>(QStringLiteral("share-history-with-new-members"));
        return row && row->isVisibleTo(page.get()) && row->value() == before && row->isInteractive();
    }));
}

// A save that fails outright (signed out, no answer) is told and undone like a refusal, and the
// switch can be used again.
TEST_F(WorkspaceModulesSectionTest, AFailedHistoryDefaultSaveReturnsTheOldValueAndFreesTheSwitch)
{
    ASSERT_TRUE(test::waitForTask(service->setBuildChannel(acme, QStringLiteral("alpha"))));
    test::waitForTask(teams().refreshTeams());
    activate(acme);
    ASSERT_TRUE(test::teamsWiringSpinUntil(
        [&] { return state->read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().visible; }));
    int asked = 0;
    WorkspaceModulesSection::Options options;
    options.setShareHistoryWithNewMembers = [&asked](QString, bool) -> QCoro::Task<bool> {
        ++asked;
        throw std::runtime_error("no answer");
        co_return true;
    };
    open(std::move(options));
    auto* history = shown<SettingsSwitchRow>(QStringLiteral("share-history-with-new-members"));
    ASSERT_NE(history, nullptr);
    const bool before = history->value();
    test::waitForTask(page->setShareHistory(!before));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Could not update the workspace default"));
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        auto* row = page->findChild<SettingsSwitchRow*>(QStringLiteral("share-history-with-new-members"));
        return row && row->isVisibleTo(page.get()) && row->value() == before && row->isInteractive();
    }));
    test::waitForTask(page->setShareHistory(!before));
    EXPECT_EQ(asked, 2);
}

} // namespace tolvik
