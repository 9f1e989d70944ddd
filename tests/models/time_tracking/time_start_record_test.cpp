#include "models/time_tracking/time_start_record.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kKeptStartAt = Instant::fromSeconds(1741078800); // 2025-03-04T09:00:00Z

TimeEntry keptStartPiece(const char* task, const char* source, qint64 startSeconds, std::optional<qint64> endSeconds)
{
    TimeEntry entry;
    entry.id = QStringLiteral("e1");
    entry.source = QString::fromLatin1(source);
    entry.startedAt = kKeptStartAt.plusMicros(startSeconds * 1'000'000);
    if (endSeconds)
        entry.endedAt = kKeptStartAt.plusMicros(*endSeconds * 1'000'000);
    entry.running = !endSeconds;
    entry.allocations.push_back(TimeAllocation{QString::fromLatin1(task), 0, std::nullopt, std::nullopt});
    return entry;
}

} // namespace

// Whether an entry the server holds is the timer a kept Start began there: the one rule that
// decides, after a crash, between sending the Start again and a second timer.
TEST(TimeStartLanding, AnEntryIsTheKeptStartsTimerOnlyNearItsInstantAndNotEndedBeforeIt)
{
    struct Case
    {
        const char* name;
        TimeEntry entry;
        bool landed;
    };
    const Case cases[] = {
        {"running, begun at the instant", keptStartPiece("t1", "timer", 0, std::nullopt), true},
        {"begun while the request was in flight, then stopped", keptStartPiece("t1", "timer", 40, 400), true},
        {"begun by a server clock a little behind", keptStartPiece("t1", "timer", -10, 300), true},
        {"paused since", keptStartPiece("t1", "timer", 2, 20), true},
        {"the pause it resumed, ended just before", keptStartPiece("t1", "timer", -25, -5), false},
        {"an earlier run kept by its minute", keptStartPiece("t1", "timer", -90, -20), false},
        {"a start long after, from elsewhere", keptStartPiece("t1", "timer", 600, std::nullopt), false},
        {"another task's timer", keptStartPiece("t2", "timer", 0, std::nullopt), false},
        {"the tracker's block of the task", keptStartPiece("t1", "activity", 0, 300), false},
        {"a block logged by hand", keptStartPiece("t1", "manual", 0, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timeStartLandedAs(QStringLiteral("t1"), kKeptStartAt, c.entry), c.landed);
    }
}

} // namespace tolvik
