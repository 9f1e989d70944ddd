#include "providers/time_tracking/tracker_view_builder.h"

#include "support/fakes/fake_tracker_block.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

Instant builderAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

TimeEntry builderEntry(const QString& id, const char* start, std::optional<const char*> end, const QString& taskId = {},
                       const QString& source = QStringLiteral("timer"))
{
    TimeEntry entry;
    entry.id = id;
    entry.userId = QStringLiteral("u1");
    entry.startedAt = builderAt(start);
    entry.running = !end;
    if (end)
        entry.endedAt = builderAt(*end);
    entry.source = source;
    entry.clientId = QStringLiteral("c-") + id;
    if (!taskId.isEmpty())
        entry.allocations.push_back(TimeAllocation{taskId, 0, std::nullopt, std::nullopt});
    if (end)
        entry.minutes = entry.endedAt->microsSince(entry.startedAt) / 60000000;
    return entry;
}

Task builderTask(const QString& id, const QString& title, Json metadata = Json::object())
{
    Task task;
    TaskData& data = task.edit();
    data.id = id;
    data.title = title;
    data.status = TaskStatus::inProgress;
    data.metadata = std::make_shared<const Json>(std::move(metadata));
    return task;
}

class TrackerViewBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone::utc());
        sources.now = builderAt("2025-12-15T12:00:00Z");
        sources.state.supported = true;
    }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    TrackerViewSources sources;
};

TEST_F(TrackerViewBuilderTest, TheTaskTitleRuleFallsBackToTheAllocationsThenAtask)
{
    TimeEntry named = builderEntry(QStringLiteral("e1"), "2025-12-15T08:00:00Z", "2025-12-15T08:30:00Z", QStringLiteral("gone"));
    named.allocations[0].title = QStringLiteral("From the week");
    TimeEntry blank = builderEntry(QStringLiteral("e2"), "2025-12-15T09:00:00Z", "2025-12-15T09:30:00Z", QStringLiteral("blank"));
    blank.allocations[0].title = QString();
    sources.tasks = {builderTask(QStringLiteral("listed"), QString())};
    for (const QString& id : {QStringLiteral("gone"), QStringLiteral("blank"), QStringLiteral("nowhere"), QStringLiteral("listed")}) {
        TimeEntry timer = builderEntry(QStringLiteral("r-") + id, "2025-12-15T11:00:00Z", std::nullopt, id);
        sources.running.push_back(timer);
    }
    const TrackerView view = buildTrackerViewFrom(sources, {named, blank});
    ASSERT_EQ(view.timers.size(), 4u);
    EXPECT_EQ(view.timers[0].title, QStringLiteral("From the week"));
    EXPECT_EQ(view.timers[1].title, QStringLiteral("Untitled task"));
    EXPECT_EQ(view.timers[2].title, QStringLiteral("A task"));
    EXPECT_EQ(view.timers[3].title, QStringLiteral("Untitled task")) << "a listed task with an empty title";

    const TrackerTaskTitles titles(sources.tasks, allocationTitles({named}));
    EXPECT_EQ(titles.titleOf(QStringLiteral("nowhere"), QStringLiteral("a task")), QStringLiteral("a task"));
}

TEST_F(TrackerViewBuilderTest, CandidatesNeverShowAndOverlappingTimersCountOnce)
{
    TimeEntry candidate = builderEntry(QStringLiteral("cand"), "2025-12-15T07:00:00Z", "2025-12-15T07:50:00Z", QStringLiteral("t1"));
    candidate.mode = QStringLiteral("candidate");
    // Two running timers since 10:00 and 11:00: one wall-clock stretch of two hours.
    const TimeEntry first = builderEntry(QStringLiteral("a"), "2025-12-15T10:00:00Z", std::nullopt, QStringLiteral("t1"));
    const TimeEntry second = builderEntry(QStringLiteral("b"), "2025-12-15T11:00:00Z", std::nullopt, QStringLiteral("t2"));
    const TimeEntry yesterday = builderEntry(QStringLiteral("y"), "2025-12-14T10:00:00Z", "2025-12-14T11:00:00Z", QStringLiteral("t1"));
    const TrackerView view = buildTrackerViewFrom(sources, {candidate, first, second, yesterday});
    EXPECT_EQ(view.todayMinutes, 120);
    for (const TrackerDayBlock& block : view.today) {
        EXPECT_NE(block.entry.id, QStringLiteral("cand"));
        EXPECT_NE(block.entry.id, QStringLiteral("y"));
    }
    EXPECT_EQ(view.today.size(), 2u);

    // With nothing open the stored minutes add up, plus the unsorted tracker time by its length.
    TimeEntry unsorted = builderEntry(QStringLiteral("u"), "2025-12-15T06:00:00Z", "2025-12-15T06:10:30Z", {}, QStringLiteral("activity"));
    unsorted.minutes = 0;
    const TimeEntry closed = builderEntry(QStringLiteral("d"), "2025-12-15T08:00:00Z", "2025-12-15T08:45:00Z", QStringLiteral("t1"));
    EXPECT_EQ(trackerTodayMinutes({candidate, unsorted, closed}, sources.now, std::nullopt, sources.now), 45 + 11);
}

// Entries made on this computer are not clamped as read ones are: today's total still counts each
// within its span, never below zero and with no overflow.
TEST_F(TrackerViewBuilderTest, TodaysTotalCountsEachEntryWithinItsSpan)
{
    TimeEntry negative = builderEntry(QStringLiteral("n"), "2025-12-15T08:00:00Z", "2025-12-15T08:30:00Z", QStringLiteral("t1"));
    negative.minutes = -30;
    TimeEntry huge = builderEntry(QStringLiteral("h"), "2025-12-15T09:00:00Z", "2025-12-15T09:20:00Z", QStringLiteral("t1"));
    huge.minutes = std::numeric_limits<qint64>::max();
    TimeEntry again = huge;
    again.id = QStringLiteral("h2");
    TimeEntry backwards = builderEntry(QStringLiteral("b"), "2025-12-15T10:00:00Z", "2025-12-15T09:30:00Z", {}, QStringLiteral("activity"));
    backwards.minutes = 0;
    EXPECT_EQ(trackerTodayMinutes({negative, huge, again, backwards}, sources.now, std::nullopt, sources.now), 0 + 20 + 20);
}

TEST_F(TrackerViewBuilderTest, TheDayIsTheLocalCalendarDayAlsoWhenTheClocksChange)
{
    // 2025-10-26 in Berlin has 25 hours: it runs from 22:00 UTC the day before to 23:00 UTC.
    setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    const Instant noon = builderAt("2025-10-26T11:00:00Z");
    const TimeEntry first = builderEntry(QStringLiteral("a"), "2025-10-25T22:00:00Z", "2025-10-25T22:10:00Z", QStringLiteral("t1"));
    const TimeEntry last = builderEntry(QStringLiteral("b"), "2025-10-26T22:50:00Z", "2025-10-26T22:55:00Z", QStringLiteral("t1"));
    const TimeEntry before = builderEntry(QStringLiteral("c"), "2025-10-25T21:59:00Z", "2025-10-25T21:59:30Z", QStringLiteral("t1"));
    const TimeEntry after = builderEntry(QStringLiteral("d"), "2025-10-26T23:00:00Z", "2025-10-26T23:30:00Z", QStringLiteral("t1"));
    EXPECT_EQ(trackerTodayMinutes({first, last, before, after}, noon, std::nullopt, noon), 15);
    EXPECT_EQ(trackerTodayRuns({first, last, before, after}, noon, noon).size(), 2u);
}

TEST_F(TrackerViewBuilderTest, TodaysBlocksComeLatestFirstWithRunsOnlyForSeveralEntries)
{
    TimeEntry early = builderEntry(QStringLiteral("e1"), "2025-12-15T08:00:00Z", "2025-12-15T08:30:00Z", QStringLiteral("t1"));
    TimeEntry late = builderEntry(QStringLiteral("e2"), "2025-12-15T09:00:00Z", "2025-12-15T09:30:00Z", QStringLiteral("t2"));
    TimeEntry resumed = builderEntry(QStringLiteral("e3"), "2025-12-15T09:40:00Z", "2025-12-15T09:50:00Z", QStringLiteral("t2"));
    resumed.resumedFromId = late.id;
    sources.tasks = {builderTask(QStringLiteral("t1"), QStringLiteral("Roadmap"), Json{{"time_draft", true}}),
                     builderTask(QStringLiteral("t2"), QStringLiteral("Build"))};
    FakeBlockTracker tracker;
    tracker.windows.insert(QStringLiteral("e1"), {TrackerWindow{QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("w1"), std::nullopt, {}}});
    sources.tracker = &tracker;
    const TrackerView view = buildTrackerViewFrom(sources, {early, late, resumed});
    ASSERT_EQ(view.today.size(), 2u);
    EXPECT_EQ(view.today[0].title, QStringLiteral("Build"));
    EXPECT_EQ(view.today[0].run.size(), 2u);
    EXPECT_FALSE(view.today[0].draftTaskId);
    EXPECT_EQ(view.today[1].title, QStringLiteral("Roadmap"));
    EXPECT_TRUE(view.today[1].run.empty());
    EXPECT_FALSE(view.today[1].toJson().contains("run"));
    EXPECT_EQ(view.today[1].tag, QStringLiteral("Draft"));
    EXPECT_EQ(view.today[1].draftTaskId, QStringLiteral("t1"));
    ASSERT_EQ(view.today[1].windows.size(), 1u);
}

TEST_F(TrackerViewBuilderTest, NowCardByPhaseAndTheContinuedRunsStart)
{
    sources.tasks = {builderTask(QStringLiteral("t1"), QStringLiteral("Roadmap"))};
    EXPECT_EQ(buildTrackerViewFrom(sources, {}).now, TrackerNowView{}) << "idle: only the phase";
    sources.state.now.phase = TrackerPhase::away;
    EXPECT_EQ(buildTrackerViewFrom(sources, {}).now.phase, TrackerPhase::away);

    // A block on t1 since 11:00 that continues this morning's block of the same task (10:00 to 10:40).
    TrackerBlock block;
    block.clientId = QStringLiteral("open");
    block.startedAt = builderAt("2025-12-15T11:00:00Z");
    block.taskId = QStringLiteral("t1");
    block.reason = QStringLiteral("timer");
    TrackerAppSpans code;
    code.appId = QStringLiteral("code");
    code.name = QStringLiteral("Code");
    code.spans = {{builderAt("2025-12-15T11:00:00Z"), builderAt("2025-12-15T11:02:30Z")}};
    block.apps = {code};
    sources.state.now.phase = TrackerPhase::tracking;
    sources.state.now.block = block;
    sources.state.now.draftId = QStringLiteral("d1");
    const TimeEntry before = builderEntry(QStringLiteral("m"), "2025-12-15T10:00:00Z", "2025-12-15T10:40:00Z", QStringLiteral("t1"),
                                          QStringLiteral("activity"));
    const TrackerView view = buildTrackerViewFrom(sources, {before});
    EXPECT_EQ(view.now.title, QStringLiteral("Roadmap"));
    EXPECT_EQ(view.now.meta, displayName(TaskStatus::inProgress) + QStringLiteral(" \u00b7 Draft"));
    EXPECT_EQ(view.now.since, builderAt("2025-12-15T10:20:00Z")) << "40 minutes worked before";
    EXPECT_EQ(view.now.reason, QStringLiteral("Your timer on this task is running."));
    ASSERT_EQ(view.now.apps.size(), 1u);
    EXPECT_EQ(view.now.apps[0].minutes, 3) << "2.5 minutes round up";

    // An unsorted block that continues nothing starts from its own start.
    block.taskId.reset();
    sources.state.now.block = block;
    const TrackerView unsorted = buildTrackerViewFrom(sources, {before});
    EXPECT_EQ(unsorted.now.title, QStringLiteral("Unsorted"));
    EXPECT_EQ(unsorted.now.since, block.startedAt);
}

TEST_F(TrackerViewBuilderTest, FlagsAndThemeFollowTheState)
{
    sources.state.paused = true;
    sources.state.enabled = false;
    sources.theme.isSystemBrightness = true;
    sources.theme.themePackId = QStringLiteral("ocean");
    TrackerView view = buildTrackerViewFrom(sources, {});
    EXPECT_FALSE(view.paused) << "paused while switched off";
    EXPECT_EQ(view.theme, (TrackerTheme{QStringLiteral("me"), std::nullopt, QStringLiteral("ocean")}));
    EXPECT_TRUE(view.drafts.empty());
    EXPECT_EQ(view.unsortedDays, 0);
    EXPECT_FALSE(view.toJson().contains("away"));

    sources.state.enabled = true;
    sources.theme.isSystemBrightness = false;
    sources.theme.brightness = Brightness::Dark;
    sources.state.now.notTrackedSince = builderAt("2025-12-15T11:59:00Z");
    sources.state.now.awayQuestion = TrackerAwayQuestion{QStringLiteral("zz"), builderAt("2025-12-15T11:00:00Z"),
                                                         builderAt("2025-12-15T11:20:00Z"), builderAt("2025-12-15T11:20:00Z")};
    view = buildTrackerViewFrom(sources, {});
    EXPECT_TRUE(view.paused);
    EXPECT_EQ(view.theme.brightness, QStringLiteral("dark"));
    EXPECT_EQ(view.clockHeldAt, sources.state.now.notTrackedSince);
    ASSERT_TRUE(view.away);
    EXPECT_EQ(view.away->minutes, 20);
    EXPECT_EQ(view.away->title, QStringLiteral("A task"));
}

} // namespace
} // namespace tolvik
