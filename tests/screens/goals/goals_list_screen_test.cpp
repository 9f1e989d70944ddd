#include "screens/goals/goals_list_screen.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "providers/goals/goals_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/goals/goals_nav.h"
#include "screens/goals/goals_section_page.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/goals/goal_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include "core/goals/goal_route.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

const Provider<ValueNotifier<std::optional<QString>>> goalsListTestWorkspaceProvider{
    "goalsListTestWorkspaceProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

// Ada's window over the stand-in, on the fake clock's day (2024-05-01, the second quarter), with
// the workspace a switch of the test's own.
class GoalsListScreenTest : public ::testing::Test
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
                                    [](Watch& w) { return w.watch(goalsListTestWorkspaceProvider); }),
                                goalsPeriodQueryProvider.inScope(), goalProposalsQueryProvider.inScope(),
                                goalGroupCountProvider.inScope()});
    }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    void putGoal(const char* id, const char* title, const char* role, Json extra = Json::object())
    {
        Json row{{"id", id},           {"title", title},          {"status", "in_progress"}, {"priority", "medium"},
                 {"visibility", "team"}, {"team_id", acme.toStdString()}, {"created_by", ada.account().userId.toStdString()},
                 {"planning_role", role}, {"horizon", "quarter"},   {"start_date", "2024-04-01"},
                 {"due_date", "2024-06-30"}, {"created_at", "2024-04-02T09:00:00Z"},
                 {"updated_at", "2024-04-02T09:00:00Z"}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(process.backend()->store(), std::move(row));
    }
    GoalsListScreen* makeScreen()
    {
        GoalsListScreen::Options options;
        options.navigation.replace = [this](const QString& location) { replaced.append(location); };
        options.navigation.currentPath = [] { return QStringLiteral("/goals"); };
        options.open = [this](const QString& location) { opened.append(location); };
        options.ask = [this](QPointer<QWidget>, StateContainer&, WendoSubject subject, QString prompt) -> QCoro::Task<bool> {
            asked.append(subject.taskId + QLatin1Char('|') + subject.title.value_or(QString()) + QLatin1Char('|')
                         + prompt);
            co_return true;
        };
        auto* screen = new GoalsListScreen(*scope, std::move(options), &snacks.window);
        screen->resize(900, 600);
        screen->show();
        return screen;
    }
    void showWorkspace() { window.state().read(goalsListTestWorkspaceProvider).setState(acme); }
    bool shows(GoalsListScreen* screen, QWidget* body) { return screen->shownBody() == body; }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QString acme;
    std::unique_ptr<StateContainer> scope;
    QStringList replaced;
    QStringList opened;
    QStringList asked;
};

TEST_F(GoalsListScreenTest, WithoutAWorkspaceTheSkeletonShowsAndNewGoalIsOff)
{
    GoalsListScreen* screen = makeScreen();
    EXPECT_TRUE(shows(screen, screen->skeleton()));
    EXPECT_FALSE(screen->newGoalButton()->interactionEnabled());
    EXPECT_FALSE(screen->emptyNewGoalButton()->interactionEnabled());
    EXPECT_EQ(screen->page()->title(), QStringLiteral("Company goals"));
    EXPECT_EQ(screen->page()->caption(), QStringLiteral("Q2 2024"));
    test::waitForTask(screen->startNewGoal());
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/goals"), "POST").isEmpty());
}

TEST_F(GoalsListScreenTest, RowsFoldTheirStrategiesAndOpenTheirPages)
{
    putGoal("g-main", "Grow revenue", "goal", {{"planning", {{"kind", "main"}}}});
    putGoal("g-side", "Cut churn", "goal");
    putGoal("s-annual", "Annual plans", "strategy", {{"parent_ids", Json::array({"g-main"})}});
    showWorkspace();
    GoalsListScreen* screen = makeScreen();
    ASSERT_TRUE(test::pumpUntil([&] { return shows(screen, screen->list()) && screen->list()->contains("goal-row-g-main"); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const GoalsListEntry& entry : screen->entries())
            if (entry.key == QLatin1String("goal-row-g-main"))
                return entry.count == 1;
        return false;
    })) << "the strategies of the shown goals load in one list";
    QStringList keys;
    for (const GoalsListEntry& entry : screen->entries())
        keys.append(entry.key);
    EXPECT_EQ(keys, (QStringList{"goals-summary", "goals-section-Main goals", "goal-row-g-main",
                                 "goals-section-Supporting goals", "goal-row-g-side"}));
    EXPECT_EQ(screen->entries().first().text, QStringLiteral("2 goals"));

    auto* row = dynamic_cast<GoalRow*>(screen->list()->rowForKey("goal-row-g-main"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row->foldToggle(), Qt::LeftButton);
    EXPECT_TRUE(screen->list()->contains("goal-row-g-main-s-annual"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 12));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/goals/g-main")});
    screen->toggle(QStringLiteral("g-main"));
    EXPECT_FALSE(screen->list()->contains("goal-row-g-main-s-annual"));
}

// "New goal" makes the goal in this workspace and opens its page with the title taking the
// keyboard; it no longer leaves for an assistant thread (which opened in the personal space).
TEST_F(GoalsListScreenTest, NewGoalStartsOneDraftShownAtOnceThenOpensItsPage)
{
    showWorkspace();
    GoalsListScreen* screen = makeScreen();
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->emptyState()->titleLabel()->text().isEmpty(); }));
    EXPECT_TRUE(screen->emptyNewGoalButton()->interactionEnabled());
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), QStringLiteral("No Company goals this quarter."));

    QTest::mouseClick(screen->emptyNewGoalButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->busy());
    QTest::mouseClick(screen->emptyNewGoalButton(), Qt::LeftButton);
    const std::optional<GoalListQuery> query = scope->read(goalsPeriodQueryProvider).state();
    ASSERT_TRUE(query);
    const GoalList* list = window.state().read(goalsProvider).state().list(*query);
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->items.isEmpty()) << "the draft shows at once";
    EXPECT_TRUE(GoalsState::isDraftPlaceholder(list->items.first().id()));
    ASSERT_TRUE(test::pumpUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/goals"), "POST").size(), 1) << "one draft";
    EXPECT_TRUE(asked.isEmpty()) << "no assistant thread is opened";
    ASSERT_EQ(opened.size(), 1);
    const GoalList* after = window.state().read(goalsProvider).state().list(*query);
    ASSERT_TRUE(after && !after->items.isEmpty());
    const QString goalId = after->items.first().id();
    EXPECT_FALSE(GoalsState::isDraftPlaceholder(goalId)) << "the created goal replaced its placeholder";
    EXPECT_EQ(opened.first(), goalRoute(goalId));
    EXPECT_EQ(window.state().read(goalsProvider).state().pendingTitleFocusId, goalId);
    EXPECT_EQ(after->items.first().task->teamId, query->teamId) << "made in the workspace on show";
}

TEST_F(GoalsListScreenTest, AFailedFirstReadShowsTheErrorWithRetryNotTheEmptyState)
{
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/goals"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"error", "boom"}}));
    showWorkspace();
    GoalsListScreen* screen = makeScreen();
    ASSERT_TRUE(test::pumpUntil([&] { return shows(screen, screen->errorState()); }));
    EXPECT_TRUE(screen->errorState()->titleLabel()->text().startsWith(QStringLiteral("Couldn't load goals: ")));
    auto* retry = screen->errorState()->findChild<AppButton*>(QStringLiteral("goals-retry"));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->shownBody() != screen->errorState() && screen->shownBody() != screen->skeleton(); }));
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), QStringLiteral("No Company goals this quarter."))
        << "a good empty answer is the empty state";
}

TEST_F(GoalsListScreenTest, GoalsNeverReadWhileTheBackendIsAwaySayOfflineAndShowOnTheReconnect)
{
    putGoal("g1", "Ship the app", "goal");
    AccountSession& session = *sessionOf(window.state());
    process.backend().stop();
    session.inboxRouter().startForCurrentUser();
    showWorkspace();
    GoalsListScreen* screen = makeScreen();
    const auto spendUntil = [&](const std::function<bool()>& done) {
        for (int spent = 0; !done() && spent < 60000; spent += 250) {
            process.clock().advanceMs(250);
            test::pumpUntil(done, 200);
        }
        return done();
    };
    ASSERT_TRUE(spendUntil([&] { return shows(screen, screen->notLoadedOfflineState()); }));
    EXPECT_FALSE(screen->newGoalButton()->isVisibleTo(screen)) << "not known is not \"no goals\": no new goal";

    process.backend().startAgain();
    ASSERT_TRUE(spendUntil([&] { return shows(screen, screen->list()); }))
        << "the reconnect's read replaces the offline page without a Retry";
    EXPECT_TRUE(screen->newGoalButton()->isVisibleTo(screen));
    window.signOut();
}

TEST_F(GoalsListScreenTest, TheSectionPageFollowsMidnightAndMakesGoalsTheActiveFeature)
{
    window.state().read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    process.clock().setWallClock(*parseIsoLenient(QStringLiteral("2024-06-30T23:59:00Z")));
    GoalsListScreen* screen = makeScreen();
    EXPECT_EQ(window.state().read(navigationProvider).state().activeFeature, QStringLiteral("chats"))
        << "set after the first frame";
    ASSERT_TRUE(test::pumpUntil([&] { return screen->page()->midnightArmed(); }));
    EXPECT_EQ(window.state().read(navigationProvider).state().activeFeature, QStringLiteral("goals"));
    EXPECT_EQ(screen->page()->caption(), QStringLiteral("Q2 2024"));
    process.clock().advanceMs(61 * 1000);
    ASSERT_TRUE(test::pumpUntil([&] { return screen->page()->caption() == QStringLiteral("Q3 2024"); }))
        << "an open page recomputes the period at local midnight";
    EXPECT_TRUE(screen->page()->midnightArmed()) << "and arms the next midnight";

    setLocalTimeZoneForTesting(QTimeZone(QByteArrayLiteral("America/New_York")));
    // The day the clocks go forward has 23 hours; the next midnight comes from the date.
    const Instant spring = *parseIsoLenient(QStringLiteral("2025-03-09T06:00:00Z")); // 01:00 EST
    EXPECT_EQ(GoalsSectionPage::nextLocalMidnight(spring), *parseIsoLenient(QStringLiteral("2025-03-10T04:00:00Z")));
    const Instant autumn = *parseIsoLenient(QStringLiteral("2025-11-02T04:30:00Z")); // 00:30 EDT
    EXPECT_EQ(GoalsSectionPage::nextLocalMidnight(autumn), *parseIsoLenient(QStringLiteral("2025-11-03T05:00:00Z")));
}

TEST_F(GoalsListScreenTest, TheNavigationOffersScopesPeriodsAndProposals)
{
    showWorkspace();
    GoalsNavigation navigation;
    QString path = QStringLiteral("/goals/g1");
    navigation.replace = [&](const QString& location) {
        replaced.append(location);
        path = location;
    };
    navigation.currentPath = [&] { return path; };
    int closed = 0;
    GoalsNavBody body(*scope, navigation, [&] { ++closed; });
    body.render();
    EXPECT_FALSE(body.findChild<QWidget*>(QStringLiteral("goals-nav-products"))) << "no product groups";
    ASSERT_TRUE(body.findChild<QWidget*>(QStringLiteral("goals-nav-group-company")));
    EXPECT_FALSE(body.findChild<QWidget*>(QStringLiteral("goals-nav-today")));

    auto* next = body.findChild<AppInteraction*>(QStringLiteral("goals-nav-next"));
    ASSERT_TRUE(next);
    next->activate();
    body.render();
    EXPECT_EQ(body.findChild<QLabel*>(QStringLiteral("goals-nav-period"))->text(), QStringLiteral("Q3 2024"));
    EXPECT_EQ(closed, 0) << "moving between periods keeps a panel open";
    EXPECT_EQ(replaced, QStringList{QStringLiteral("/goals")});
    auto* today = body.findChild<AppInteraction*>(QStringLiteral("goals-nav-today"));
    ASSERT_TRUE(today);
    today->activate();
    body.render();
    EXPECT_FALSE(body.findChild<QWidget*>(QStringLiteral("goals-nav-today")));

    auto* company = body.findChild<SidebarButton*>(QStringLiteral("goals-nav-group-company"));
    ASSERT_TRUE(company);
    EXPECT_TRUE(company->config().selected);
    company->activate();
    EXPECT_EQ(closed, 1) << "a scope choice closes the panel";
    auto* proposals = body.findChild<SidebarButton*>(QStringLiteral("goals-nav-proposals"));
    ASSERT_TRUE(proposals);
    proposals->activate();
    EXPECT_EQ(replaced.last(), QStringLiteral("/goals/proposals"));
    EXPECT_EQ(closed, 2);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(GoalsListScreenTest, OnANarrowWindowTheFiltersPanelStaysOpenForPeriodsAndClosesOnAScope)
{
    showWorkspace();
    snacks.window.resize(600, 700);
    GoalsListScreen* screen = makeScreen();
    GoalsFiltersButton* filters = screen->page()->filtersButton();
    ASSERT_TRUE(test::pumpUntil([&] { return filters->button()->isVisible(); })) << "under 768 points it shows";
    filters->button()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !PanelRoute::openRoutes(&snacks.window).isEmpty(); }));
    PanelRoute* panel = PanelRoute::openRoutes(&snacks.window).last();
    QPointer<PanelRoute> guard(panel);
    auto* next = panel->findChild<AppInteraction*>(QStringLiteral("goals-nav-next"));
    ASSERT_TRUE(next);
    next->activate();
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* label = guard ? guard->findChild<QLabel*>(QStringLiteral("goals-nav-period")) : nullptr;
        return label && label->text() == QStringLiteral("Q3 2024");
    })) << "the label changes in place";
    EXPECT_FALSE(guard->isFinished());
    auto* company = guard->findChild<AppInteraction*>(QStringLiteral("goals-nav-group-company"));
    ASSERT_TRUE(company);
    company->activate();
    EXPECT_TRUE(!guard || guard->isFinished()) << "a scope closes the panel";

    snacks.window.resize(1000, 700);
    ASSERT_TRUE(test::pumpUntil([&] { return !filters->button()->isVisible(); })) << "from 768 the sidebar has it";
}

} // namespace
} // namespace tolvik
