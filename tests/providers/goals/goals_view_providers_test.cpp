#include "providers/goals/goals_view_providers.h"

#include "dev_backend.h"
#include "providers/goals/goals_notifier.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {
namespace {

const Provider<ValueNotifier<std::optional<QString>>> goalsTestWorkspaceProvider{
    "goalsTestWorkspaceProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

class GoalsViewProvidersTest : public ::testing::Test
{
protected:
    GoalsViewProvidersTest()
    {
        setLocalTimeZoneForTesting(QTimeZone::utc());
        window.signIn(ada);
    }
    // A day of the past for the tests that read no backend (the stand-in's tokens keep real time).
    void setToday() { process.clock().setWallClock(*parseIsoLenient(QStringLiteral("2025-05-10T12:00:00Z"))); }
    ~GoalsViewProvidersTest() override { setLocalTimeZoneForTesting(QTimeZone()); }

    StateContainer& root() { return window.state(); }
    SyncedPreferencesNotifier& synced() { return root().read(syncedPreferencesProvider); }
    GoalsFilters saved() { return root().read(savedGoalsFiltersProvider).state(); }
    // The workspace is a switch of this test's own: the goals queries follow it.
    std::unique_ptr<StateContainer> workspaceScope()
    {
        return std::make_unique<StateContainer>(
            root(), std::vector<ProviderOverride>{
                        activeWorkspaceTeamIdProvider.overrideWith(
                            [](Watch& w) { return w.watch(goalsTestWorkspaceProvider); }),
                        goalsPeriodQueryProvider.inScope(), goalProposalsQueryProvider.inScope(),
                        goalGroupCountProvider.inScope()});
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(GoalsViewProvidersTest, OperationsMoveThePeriodAndRememberOnlyHorizonAndGroup)
{
    setToday();
    QList<GoalsFilters> writes;
    GoalsViewNotifier view(root(), [&](const GoalsFilters& filters) {
        writes.append(filters);
        synced().write(goalsFiltersPreference(), filters.toJson());
    });
    const QString today = QStringLiteral("2025-05-10");
    const auto shown = [&] { return resolveGoalsView(view.state(), saved(), today); };

    view.step(-1);
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-01-01"));
    EXPECT_FALSE(shown().isCurrent);
    ASSERT_EQ(writes.size(), 1) << "nothing saved yet: the first move saves the view's horizon and group";
    EXPECT_EQ(writes.last(), (GoalsFilters{GoalHorizon::quarter, QStringLiteral("company")}));

    view.setHorizon(GoalHorizon::month);
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-01-01")) << "a past quarter gives its first month";
    view.toToday();
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-05-01"));
    EXPECT_TRUE(shown().isCurrent);
    view.setHorizon(GoalHorizon::quarter);
    view.setHorizon(GoalHorizon::month);
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-05-01")) << "the current quarter gives the current month";
    const qsizetype before = writes.size();

    view.setHorizon(GoalHorizon::month);
    view.setGroup(QStringLiteral("company"));
    view.step(1);
    view.toToday();
    EXPECT_EQ(writes.size(), before) << "moves that keep horizon and group write nothing";

    view.setGroup(QStringLiteral("G"));
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_EQ(writes.last(), (GoalsFilters{GoalHorizon::month, QStringLiteral("G")}));
    EXPECT_EQ(shown().group, QStringLiteral("G"));
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-05-01")) << "a scope change keeps the period";

    view.setHorizon(GoalHorizon::week);
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-05-05"));
    view.step(-1);
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-04-28"));
    EXPECT_FALSE(shown().isCurrent);
    view.toToday();
    EXPECT_EQ(shown().period.start, QStringLiteral("2025-05-05"));
}

TEST_F(GoalsViewProvidersTest, TheViewFollowsSavedFiltersTodayAndStartsOverWithTheWorkspace)
{
    setToday();
    const GoalsView fresh = root().read(goalsViewProvider).state();
    EXPECT_EQ(fresh.horizon, GoalHorizon::quarter);
    EXPECT_EQ(fresh.group, QStringLiteral("company"));
    EXPECT_EQ(fresh.period.start, QStringLiteral("2025-04-01"));
    EXPECT_TRUE(fresh.isCurrent);

    synced().write(goalsFiltersPreference(), GoalsFilters{GoalHorizon::month, QStringLiteral("G")}.toJson());
    EXPECT_EQ(root().read(goalsViewProvider).state().period.start, QStringLiteral("2025-05-01"));
    EXPECT_EQ(root().read(goalsViewProvider).state().group, QStringLiteral("G"));

    root().read(goalsViewChoiceProvider).step(-1);
    EXPECT_EQ(root().read(goalsViewProvider).state().period.start, QStringLiteral("2025-04-01"));
    EXPECT_EQ(saved(), (GoalsFilters{GoalHorizon::month, QStringLiteral("G")}));

    auto& version = root().read(workspaceVersionProvider);
    version.setState(version.state() + 1);
    EXPECT_EQ(root().read(goalsViewChoiceProvider).state(), GoalsViewChoice{}) << "a workspace switch starts over";
    EXPECT_EQ(root().read(goalsViewProvider).state().period.start, QStringLiteral("2025-05-01"));

    process.clock().setWallClock(*parseIsoLenient(QStringLiteral("2025-06-01T00:00:01Z")));
    EXPECT_EQ(root().read(goalsViewProvider).state().period.start, QStringLiteral("2025-05-01"))
        << "today is kept until the page reads it again";
    root().invalidate(goalsTodayProvider);
    EXPECT_EQ(root().read(goalsViewProvider).state().period.start, QStringLiteral("2025-06-01"));
}

TEST_F(GoalsViewProvidersTest, ListsLoadWhileWatchedCountsArriveAndAnEvictedListComesBack)
{
    const QString acme =
        process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    std::unique_ptr<StateContainer> scope = workspaceScope();
    EXPECT_FALSE(scope->read(goalsPeriodQueryProvider).state());
    EXPECT_FALSE(scope->read(goalProposalsQueryProvider(false)).state());
    EXPECT_FALSE(scope->read(goalGroupCountProvider(QStringLiteral("company"))).state()) << "no workspace, no counts";

    root().read(goalsTestWorkspaceProvider).setState(acme);
    const std::optional<GoalListQuery> query = scope->read(goalsPeriodQueryProvider).state();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->teamId, acme);
    EXPECT_EQ(query->periodStart,
              goalPeriod(todayDate(process.clock().now()), GoalHorizon::quarter).start);
    EXPECT_EQ(query->groupId, QStringLiteral("company"));
    const std::optional<GoalListQuery> proposals = scope->read(goalProposalsQueryProvider(true)).state();
    ASSERT_TRUE(proposals);
    EXPECT_TRUE(proposals->proposedByMe);

    QObject context;
    auto& count = scope->read(goalGroupCountProvider(QStringLiteral("sales")));
    listen(count, &context, [](const std::optional<qint64>&) {});
    EXPECT_FALSE(count.state()) << "none before the period's counts arrive";
    auto& list = scope->read(goalListProvider(*query));
    listen(list, &context, [](const std::optional<GoalList>&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return list.state() && list.state()->loaded && !list.state()->loading; }));
    ASSERT_TRUE(test::pumpUntil([&] { return count.state().has_value(); }));
    EXPECT_EQ(count.state(), 0) << "a group missing from counts that arrived is 0";

    GoalListRead& read = root().read(goalListReadProvider(*query));
    const int loads = read.loadsStarted();
    GoalsNotifier& goals = root().read(goalsProvider);
    for (int week = 0; week < GoalsState::kMaxLists; ++week) {
        const GoalPeriod other = goalPeriod(QStringLiteral("2024-01-01"), GoalHorizon::week, week);
        test::waitForTask(goals.loadList(GoalListQuery::period(acme, other)));
    }
    ASSERT_TRUE(test::pumpUntil([&] { return read.loadsStarted() > loads && list.state() && list.state()->loaded; }))
        << "the evicted list is loaded again while watched";
}

} // namespace
} // namespace tolvik
