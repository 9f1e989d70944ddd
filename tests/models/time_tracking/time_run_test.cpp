#include "models/time_tracking/time_run.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kRunT0 = Instant::fromSeconds(1741078800); // 2025-03-04T09:00:00Z

TimeEntry runPiece(const char* id, qint64 startSeconds, std::optional<qint64> endSeconds, const char* resumes = nullptr)
{
    TimeEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.userId = QStringLiteral("u1");
    entry.startedAt = kRunT0.plusMicros(startSeconds * 1'000'000);
    if (endSeconds)
        entry.endedAt = kRunT0.plusMicros(*endSeconds * 1'000'000);
    entry.running = !endSeconds;
    if (resumes)
        entry.resumedFromId = QString::fromLatin1(resumes);
    return entry;
}

TimeEntry tracked(TimeEntry entry, const char* source, const char* task, const char* activity = nullptr)
{
    entry.source = QString::fromLatin1(source);
    if (task)
        entry.allocations.push_back({QString::fromLatin1(task), entry.minutes, std::nullopt, std::nullopt});
    if (activity)
        entry.match = TrackerMatch{QStringLiteral("jev"), {}, {}, QString::fromLatin1(activity), {}};
    return entry;
}

QStringList runIds(const std::vector<TimeEntry>& pieces)
{
    QStringList ids;
    for (const TimeEntry& piece : pieces)
        ids.append(piece.id);
    return ids;
}

std::vector<QStringList> runShape(const std::vector<TimeRun>& runs)
{
    std::vector<QStringList> shape;
    for (const TimeRun& run : runs)
        shape.push_back(runIds(run.entries()) + (run.agents().empty() ? QStringList() : QStringList{QStringLiteral("+")} + runIds(run.agents())));
    return shape;
}

class PinnedRunZone
{
public:
    PinnedRunZone() { setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin")); }
    ~PinnedRunZone() { setLocalTimeZoneForTesting(QTimeZone()); }
};

TEST(TimeRuns, ChainsFollowResumedPiecesWhateverTheOrderGiven)
{
    const TimeEntry a = runPiece("A", 0, 600);
    const TimeEntry b = runPiece("B", 700, 900, "A");
    const TimeEntry c = runPiece("C", 1000, std::nullopt, "B");
    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_EQ(runShape(groupTimeRuns({c, b, a})), std::vector<QStringList>{abc});
    EXPECT_EQ(runShape(groupTimeRuns({c, a})), (std::vector<QStringList>{{QStringLiteral("C")}, {QStringLiteral("A")}}));

    // Two resume A: the earlier starting one continues it.
    const TimeEntry late = runPiece("L", 800, 850, "A");
    EXPECT_EQ(runShape(groupTimeRuns({late, b, a})),
              (std::vector<QStringList>{{QStringLiteral("L")}, {QStringLiteral("A"), QStringLiteral("B")}}));
    // A piece naming itself, and a cycle, each end as runs of their own.
    const TimeEntry self = runPiece("S", 0, 10, "S");
    EXPECT_EQ(runShape(groupTimeRuns({self})), std::vector<QStringList>{{QStringLiteral("S")}});
    const TimeEntry x = runPiece("X", 0, 10, "Y");
    const TimeEntry y = runPiece("Y", 20, 30, "X");
    EXPECT_EQ(runShape(groupTimeRuns({x, y})), (std::vector<QStringList>{{QStringLiteral("Y"), QStringLiteral("X")}}))
        << "a cycle's pieces are shown once";
}

TEST(TimeRuns, AgentEntriesFoldIntoTheActivityStretchOfTheirTasksAndDay)
{
    PinnedRunZone zone;
    const TimeEntry early = tracked(runPiece("act1", 0, 600), "activity", "t1");
    const TimeEntry later = tracked(runPiece("act2", 3600, 4200), "activity", "t1");
    const TimeEntry agent = tracked(runPiece("ag", 3700, 3900), "agent", "t1");
    const TimeEntry before = tracked(runPiece("ag0", -300, -100), "agent", "t1");
    const TimeEntry timer = tracked(runPiece("tm", 100, 200), "timer", "t1");
    const TimeEntry loose = tracked(runPiece("ag2", 100, 200), "agent", nullptr, "nowhere");

    EXPECT_EQ(runShape(groupTimeRuns({early, later, agent, before, timer, loose})),
              (std::vector<QStringList>{{QStringLiteral("act1"), QStringLiteral("+"), QStringLiteral("ag0")},
                                        {QStringLiteral("act2"), QStringLiteral("+"), QStringLiteral("ag")},
                                        {QStringLiteral("tm")},
                                        {QStringLiteral("ag2")}}));
    // The next local day is another key: the agent stays on its own.
    const TimeEntry nextDay = tracked(runPiece("ag3", 86400, 86500), "agent", "t1");
    EXPECT_EQ(groupTimeRuns({early, nextDay}).size(), 2u);
    // Only a timer run on the task: nothing folds.
    EXPECT_EQ(groupTimeRuns({timer, agent}).size(), 2u);
}

TEST(TimeRuns, ARowMergesPiecesAgentsAllocationsAndApps)
{
    TimeEntry single = runPiece("one", 0, 600);
    single.apps = {{QStringLiteral("a1"), QStringLiteral("Editor"), 2, {}, {}},
                   {QStringLiteral("a2"), QStringLiteral("Editor"), 3, {}, {}},
                   {std::nullopt, QStringLiteral("Shell"), 4, {}, {}}};
    const TimeEntry merged = TimeRun({single}).row();
    ASSERT_EQ(merged.apps.size(), 2u);
    EXPECT_EQ(merged.apps[0].name, QStringLiteral("Editor"));
    EXPECT_EQ(merged.apps[0].minutes, 5);
    EXPECT_EQ(merged.apps[0].otherAppIds, QStringList{QStringLiteral("a2")});

    TimeEntry first = tracked(runPiece("p1", 0, 600), "activity", "t1");
    first.minutes = 10;
    first.allocations[0].minutes = 10;
    first.project = TimeEntryProject{QStringLiteral("p"), QStringLiteral("P")};
    first.runWorkedSeconds = 5;
    TimeEntry second = tracked(runPiece("p2", 700, 900, "p1"), "activity", "t1");
    second.minutes = 3;
    second.allocations = {{QStringLiteral("t1"), 3, QStringLiteral("late note"), std::nullopt},
                          {QStringLiteral("t2"), 0, std::nullopt, std::nullopt}};
    second.note = QStringLiteral("last");
    TimeEntry agent = tracked(runPiece("ag", 650, std::nullopt), "agent", "t1");
    agent.minutes = 4;
    agent.allocations[0].minutes = 4;
    agent.running = true;
    const TimeRun run({first, second}, {agent});
    const TimeEntry row = run.row();
    EXPECT_EQ(row.id, QStringLiteral("p2"));
    EXPECT_EQ(row.startedAt, first.startedAt);
    EXPECT_FALSE(row.endedAt) << "an agent still runs";
    EXPECT_TRUE(row.running);
    EXPECT_EQ(row.minutes, 17);
    EXPECT_EQ(row.note, QStringLiteral("last"));
    EXPECT_EQ(row.project, first.project);
    EXPECT_FALSE(row.runWorkedSeconds);
    ASSERT_EQ(row.allocations.size(), 2u);
    EXPECT_EQ(row.allocations[0].minutes, 17);
    EXPECT_EQ(row.allocations[0].note, QStringLiteral("late note"));
    EXPECT_EQ(run.minutesFor(QStringLiteral("t2")), 10 + 0 + 4);
    EXPECT_EQ(run.shownMinutesFor(QStringLiteral("t1"), kRunT0), 17);
}

TEST(TimeRuns, PausesStartAtAWholeMinuteAndRoundHalvesUp)
{
    struct Gap
    {
        qint64 seconds;
        std::vector<qint64> minutes;
    };
    for (const Gap& gap : {Gap{59, {}}, Gap{60, {1}}, Gap{90, {2}}, Gap{149, {2}}}) {
        const TimeRun run({runPiece("a", 0, 100), runPiece("b", 100 + gap.seconds, 400, "a")});
        std::vector<qint64> minutes;
        for (const TimeRunPause& pause : run.pauses())
            minutes.push_back(pause.minutes);
        EXPECT_EQ(minutes, gap.minutes) << gap.seconds;
    }
    const TimeRun run({runPiece("a", 0, 100), runPiece("b", 220, 400, "a"), runPiece("c", 700, 800, "b")});
    ASSERT_EQ(run.pauses().size(), 2u);
    EXPECT_EQ(run.pauses()[0], (TimeRunPause{kRunT0.plusMicros(100'000'000), kRunT0.plusMicros(220'000'000), QStringLiteral("a"), 2}));
    EXPECT_EQ(run.pausedMinutes(), 7);
    EXPECT_TRUE(TimeRun({runPiece("a", 0, std::nullopt), runPiece("b", 500, 600, "a")}).pauses().empty());
}

TEST(TimeRuns, ARunEndedByAPauseStaysResumableForADay)
{
    const auto pausedAgo = [](qint64 hours) {
        TimeEntry piece = runPiece("a", -hours * 3600 - 600, -hours * 3600);
        piece.endReason = QStringLiteral("pause");
        return TimeRun({piece});
    };
    EXPECT_FALSE(pausedAgo(23).isFinished(kRunT0));
    EXPECT_TRUE(pausedAgo(25).isFinished(kRunT0));
    EXPECT_TRUE(TimeRun({runPiece("a", -600, -300)}).isFinished(kRunT0));
    EXPECT_FALSE(TimeRun({runPiece("a", -600, std::nullopt)}).isFinished(kRunT0));
    TimeEntry livePause = runPiece("a", -600, -300);
    livePause.paused = true;
    EXPECT_FALSE(TimeRun({livePause}).isFinished(kRunT0));
    EXPECT_FALSE(TimeRun({runPiece("a", -600, -300)}, {runPiece("ag", -500, std::nullopt)}).isFinished(kRunT0));
}

TEST(TimeRuns, DaysSplitByLocalStartAndAgentsAloneMakeTheirOwnRun)
{
    PinnedRunZone zone; // 09:00Z is 10:00 in Berlin
    const TimeRun oneDay({runPiece("a", 0, 60), runPiece("b", 120, 180, "a")});
    ASSERT_EQ(oneDay.byDay().size(), 1u);
    EXPECT_EQ(oneDay.byDay()[0].run, oneDay);
    EXPECT_EQ(oneDay.byDay()[0].day, *parseIsoStrict(u"2025-03-03T23:00:00Z"));

    const TimeRun threeDays({runPiece("a", 0, 60), runPiece("b", 86400, 86460, "a")},
                            {runPiece("ag1", 100, 200), runPiece("ag2", 2 * 86400, 2 * 86400 + 60)});
    const std::vector<TimeRunDay> days = threeDays.byDay();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(runIds(days[0].run.entries()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(runIds(days[0].run.agents()), QStringList{QStringLiteral("ag1")});
    EXPECT_EQ(runIds(days[1].run.entries()), QStringList{QStringLiteral("b")});
    EXPECT_EQ(runIds(days[2].run.entries()), QStringList{QStringLiteral("ag2")});
    EXPECT_TRUE(days[2].run.agents().empty());
}

} // namespace
} // namespace tolvik
