#include "providers/calendar/calendar_providers.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarViewProviders : public ::testing::Test
{
protected:
    void SetUp() override { window.signIn(ada); }

    SyncedPreferencesNotifier& synced() { return window.state().read(syncedPreferencesProvider); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::TestWindow window{process};
};

TEST_F(CalendarViewProviders, EachLayoutComesBackToItsOwnView)
{
    StateContainer& state = window.state();
    EXPECT_EQ(state.read(calendarViewProvider(true)).state(), CalendarViewMode::agenda);
    EXPECT_EQ(state.read(calendarViewProvider(false)).state(), CalendarViewMode::week);

    synced().set(QStringLiteral("calendar.view"), Json{{"wide", "month"}, {"other", 1}});
    EXPECT_EQ(state.read(calendarViewProvider(false)).state(), CalendarViewMode::month);
    EXPECT_EQ(state.read(calendarViewProvider(true)).state(), CalendarViewMode::agenda);

    setCalendarView(state, CalendarViewMode::fourDays, true);
    EXPECT_EQ(state.read(calendarViewProvider(true)).state(), CalendarViewMode::fourDays);
    EXPECT_EQ(synced().read(calendarViewPreference()), (Json{{"wide", "month"}, {"other", 1}, {"phone", "four_day"}}));

    synced().set(QStringLiteral("calendar.view"), Json::array({"month"}));
    EXPECT_EQ(state.read(calendarViewProvider(false)).state(), CalendarViewMode::week) << "not an object: the default";
}

TEST_F(CalendarViewProviders, TrackedTimeShowsOnlyWithGamification)
{
    setCalendarLayer(window.state(), CalendarLayer::tracked, true);
    setCalendarLayer(window.state(), CalendarLayer::calls, false);
    EXPECT_EQ(synced().read(calendarLayersPreference()), (Json{{"tracked", true}, {"calls", false}}));
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available);
        StateContainer scope(window.state(),
                             {isGamificationAvailableProvider.overrideWithValue(available), calendarLayersProvider.inScope()});
        const QMap<CalendarLayer, bool> layers = scope.read(calendarLayersProvider).state();
        EXPECT_EQ(layers.value(CalendarLayer::tracked), available);
        EXPECT_FALSE(layers.value(CalendarLayer::calls));
        EXPECT_TRUE(layers.value(CalendarLayer::meetings));
    }
}

TEST_F(CalendarViewProviders, TodayAndTheAnchorStartAtLocalMidnight)
{
    StateContainer& state = window.state();
    const Instant today = state.read(calendarTodayProvider).state();
    EXPECT_EQ(today, startOfDay(process.clock().now()));
    EXPECT_EQ(state.read(calendarAnchorProvider).state(), today);
    process.clock().advanceMs(2LL * 86'400'000);
    EXPECT_EQ(state.read(calendarTodayProvider).state(), today) << "computed once until invalidated";
    state.invalidate(calendarTodayProvider);
    EXPECT_EQ(state.read(calendarTodayProvider).state(), addDays(today, 2));
    EXPECT_FALSE(state.read(calendarSelectedKeyProvider).state());
}

TEST_F(CalendarViewProviders, MeetingDetailsComeFromTheBackendWhenNotUpcoming)
{
    StateContainer& state = window.state();
    ValueNotifier<CalendarMeetingDetails>& missing = state.read(calendarMeetingDetailsProvider(QStringLiteral("nope")));
    ASSERT_TRUE(test::pumpUntil([&] { return !missing.state().loading; }));
    EXPECT_FALSE(missing.state().meeting);
    EXPECT_EQ(missing.state().error, QStringLiteral("Scheduled call not found"));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(CalendarUpcomingOrder, UntimedTasksSortFirstAndOnlyMeetingsAndTimedTasksAreListed)
{
    CalendarDueItem untimed;
    untimed.dueDate = QStringLiteral("2026-03-04");
    CalendarDueItem timed = untimed;
    timed.startAt = Instant::fromSeconds(1'772'442'000);
    CalendarMeetingItem meeting;
    meeting.startAt = Instant::fromSeconds(-86'400LL * 365 * 100);
    EXPECT_LT(upcomingStart(untimed), upcomingStart(meeting)) << "year 0 is before any real start";
    EXPECT_EQ(upcomingStart(timed), *timed.startAt);
    EXPECT_FALSE(listedAsUpcoming(untimed));
    EXPECT_TRUE(listedAsUpcoming(timed));
    EXPECT_TRUE(listedAsUpcoming(meeting));
    EXPECT_FALSE(listedAsUpcoming(CalendarCallItem{}));
    EXPECT_FALSE(listedAsUpcoming(CalendarTrackedItem{}));
}

} // namespace
} // namespace tolvik
