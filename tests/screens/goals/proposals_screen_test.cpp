#include "screens/goals/proposals_screen.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "providers/goals/goals_notifier.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/goals/goals_section_page.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/local_zone.h"
#include "widgets/common/keyed_list.h"
#include "widgets/goals/goal_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_tabs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

const Provider<ValueNotifier<std::optional<QString>>> proposalsTestWorkspaceProvider{
    "proposalsTestWorkspaceProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

const QString kProposalsMessage = QStringLiteral(
    "Anyone can propose a goal, strategy, milestone or project; it goes to whoever reviews that placement.");

class ProposalsScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone::utc());
        window.signIn(ada);
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{
                                activeWorkspaceTeamIdProvider.overrideWith(
                                    [](Watch& w) { return w.watch(proposalsTestWorkspaceProvider); }),
                                goalsPeriodQueryProvider.inScope(), goalProposalsQueryProvider.inScope(),
                                goalGroupCountProvider.inScope()});
    }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    // A goal Ada proposed: it waits in the lifecycle's "proposed" stage.
    void putProposal(const char* id, const char* title)
    {
        devbackend::standInPutTask(
            process.backend()->store(),
            Json{{"id", id}, {"title", title}, {"status", "todo"}, {"priority", "medium"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", ada.account().userId.toStdString()},
                 {"proposed_by", ada.account().userId.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"start_date", "2024-04-01"}, {"due_date", "2024-06-30"},
                 {"stages", Json::array({Json{{"group_key", "goal_lifecycle"}, {"stage", "proposed"},
                                              {"is_terminal", false}}})},
                 {"created_at", "2024-04-02T09:00:00Z"}, {"updated_at", "2024-04-02T09:00:00Z"}});
    }
    ProposalsScreen* makeScreen()
    {
        ProposalsScreen::Options options;
        options.navigation.replace = [](const QString&) {};
        options.navigation.currentPath = [] { return QStringLiteral("/goals/proposals"); };
        options.open = [this](const QString& location) { opened.append(location); };
        auto* screen = new ProposalsScreen(*scope, std::move(options), &snacks.window);
        screen->resize(900, 600);
        screen->show();
        return screen;
    }
    void showWorkspace() { window.state().read(proposalsTestWorkspaceProvider).setState(acme); }
    qsizetype goalReads() { return process.backend()->requestsTo(QStringLiteral("/api/v1/goals"), "GET").size(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString acme;
    std::unique_ptr<StateContainer> scope;
    QStringList opened;
};

TEST_F(ProposalsScreenTest, WithoutAWorkspaceBothTabsShowTheSkeletonAndReadNothing)
{
    ProposalsScreen* screen = makeScreen();
    EXPECT_EQ(screen->page()->title(), QStringLiteral("Proposals"));
    for (ProposalsTab tab : {ProposalsTab::review, ProposalsTab::mine}) {
        screen->setTab(tab);
        QTest::qWait(20);
        EXPECT_EQ(screen->shownBody(), screen->skeleton());
    }
    EXPECT_EQ(goalReads(), 0);
}

TEST_F(ProposalsScreenTest, EmptyTabsSayWhatIsMissingAndAProposalOpensItsPage)
{
    putProposal("g-prop", "Open a Lisbon office");
    showWorkspace();
    ProposalsScreen* screen = makeScreen();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownBody() != screen->skeleton(); }));
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), QStringLiteral("Nothing waiting for your review"))
        << "Ada proposed it, so she does not review it";
    EXPECT_EQ(screen->emptyState()->messageLabel()->text(), kProposalsMessage);

    QTest::mouseClick(screen->tabs()->triggers().at(1), Qt::LeftButton);
    EXPECT_EQ(screen->tab(), ProposalsTab::mine);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownBody() == screen->list(); }));
    EXPECT_EQ(screen->keys(), QStringList{QStringLiteral("proposal-g-prop")})
        << "no pager without a next cursor";
    auto* row = dynamic_cast<GoalRow*>(screen->list()->rowForKey(QStringLiteral("proposal-g-prop")));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 12));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/goals/g-prop")});

    // Back on a held list: shown at once, while it is read again.
    screen->setTab(ProposalsTab::review);
    EXPECT_TRUE(screen->shownBody()->isAncestorOf(screen->emptyState())) << "the held empty list, not the skeleton";
    screen->setTab(ProposalsTab::mine);
    EXPECT_EQ(screen->shownBody(), screen->list());
}

TEST_F(ProposalsScreenTest, AFailedFirstReadShowsTheErrorAndAFailedRereadKeepsTheRows)
{
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/goals"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}}));
    putProposal("g-prop", "Open a Lisbon office");
    ProposalsScreen* screen = makeScreen();
    screen->setTab(ProposalsTab::mine);
    showWorkspace();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownBody() == screen->errorState(); }));
    EXPECT_TRUE(screen->errorState()->titleLabel()->text().startsWith(QStringLiteral("Couldn't load goals: ")));

    process.backend()->clearOverrides();
    auto* retry = screen->errorState()->findChild<AppButton*>(QStringLiteral("proposals-retry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownBody() == screen->list(); }));

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/goals"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}}));
    const qsizetype before = goalReads();
    scope->read(goalsProvider).rereadAll();
    ASSERT_TRUE(test::pumpUntil([&] { return goalReads() > before; }));
    // The failed read has landed in the store (and so reached the screen) once a list says so.
    ASSERT_TRUE(test::pumpUntil([&] {
        const GoalsState& held = scope->read(goalsProvider).state();
        return std::any_of(held.lists.cbegin(), held.lists.cend(),
                           [](const GoalList& list) { return list.error.has_value() && !list.loading; });
    }));
    test::drainEvents();
    EXPECT_EQ(screen->shownBody(), screen->list()) << "neither the skeleton nor the error over held rows";
    EXPECT_EQ(screen->keys(), QStringList{QStringLiteral("proposal-g-prop")});
}

TEST_F(ProposalsScreenTest, ANextCursorEndsTheListWithLoadMoreAndAFailedPageSaysSo)
{
    putProposal("g-prop", "Open a Lisbon office");
    putProposal("g-prop2", "Hire a designer");
    Json first = Json{{"items", Json::array({Json{{"id", "g-prop"}, {"title", "Open a Lisbon office"},
                                                  {"status", "todo"}, {"planning_role", "goal"}}})},
                      {"next_cursor", "c2"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/goals"), devbackend::ScriptedAnswer::json(200, first));
    ProposalsScreen* screen = makeScreen();
    screen->setTab(ProposalsTab::mine);
    showWorkspace();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownBody() == screen->list(); }));
    EXPECT_EQ(screen->keys(), (QStringList{QStringLiteral("proposal-g-prop"), QStringLiteral("proposals-load-more")}));

    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/goals"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}}));
    auto* more = screen->list()->findChild<AppButton*>(QStringLiteral("proposals-load-more"));
    ASSERT_TRUE(more);
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !snacks.snacks->currentText().isEmpty(); }));
    EXPECT_EQ(screen->keys().first(), QStringLiteral("proposal-g-prop")) << "the shown rows stay";
}

} // namespace
} // namespace tolvik
