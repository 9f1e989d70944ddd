#pragma once

#include "models/time_tracking/time_entry.h"

#include <vector>

namespace tolvik {

struct TimeRunPause
{
    Instant start; // the end of the piece before the gap
    Instant end;   // the start of the piece after it
    QString entryId;
    qint64 minutes = 0;
    bool operator==(const TimeRunPause&) const = default;
};

struct TimeRunDay;

// What the user sees as one timer: the pieces between its pauses in chain
// order, with the coding-agent entries shown inside it.
class TimeRun
{
public:
    // `entries` must not be empty.
    explicit TimeRun(std::vector<TimeEntry> entries, std::vector<TimeEntry> agents = {});

    const std::vector<TimeEntry>& entries() const { return _entries; }
    const std::vector<TimeEntry>& agents() const { return _agents; }

    // One entry standing for the whole run.
    TimeEntry row() const;
    // Split by the local calendar day of each piece's start, days ascending.
    std::vector<TimeRunDay> byDay() const;
    // Gaps of a minute or more between consecutive pieces.
    std::vector<TimeRunPause> pauses() const;
    qint64 pausedMinutes() const;
    bool holds(const TimeEntry& entry) const;
    bool isRunning() const;
    // Ended and past resuming: a run paused less than a day ago is not finished.
    // `now`: one reading of the caller's clock.
    bool isFinished(Instant now) const;
    qint64 spanMinutes(Instant now) const;
    qint64 minutesFor(const QString& taskId) const;
    qint64 shownMinutesFor(const QString& taskId, Instant now, const TimeEntry* live = nullptr) const;

    bool operator==(const TimeRun&) const = default;

private:
    std::vector<TimeEntry> _entries;
    std::vector<TimeEntry> _agents;
};

struct TimeRunDay
{
    Instant day; // local midnight
    TimeRun run;
};

// The entries as runs, in the order a member of each is first met, agent
// entries folded into the stretch of tracked activity they belong to.
std::vector<TimeRun> groupTimeRuns(const std::vector<TimeEntry>& entries);

} // namespace tolvik
