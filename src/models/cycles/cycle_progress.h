#pragma once

#include "models/cycles/cycle.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class Task;

// The progress figures of a cycle or of one assignee in it.
struct CycleProgress
{
    double scopeHours = 0;
    double startedHours = 0;   // in progress or in testing
    double completedHours = 0; // done
    double remainingHours = 0; // scope less completed
    qint64 scopeCount = 0;
    qint64 startedCount = 0;
    qint64 completedCount = 0;
    qint64 awaitingConfirmationCount = 0; // done, completion not yet confirmed
    double percentComplete = 0;           // 0 to 100, one decimal

    // Throws CycleFormatError; every key defaults to 0.
    static CycleProgress fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const CycleProgress&) const = default;
};

struct CycleAssigneeProgress
{
    std::optional<QString> userId;
    QString userName = QStringLiteral("Unassigned");
    CycleProgress progress;

    // A flat row: the progress keys beside "user_id" and "user_name".
    static CycleAssigneeProgress fromJson(const Json& value);
    // The nine progress keys, then "user_id" and "user_name".
    Json toJson() const;
    bool operator==(const CycleAssigneeProgress&) const = default;
};

// One day of the server's burndown series; a day still to come carries only its ideal line.
struct CycleBurndownPoint
{
    QString date;
    double idealRemainingHours = 0;
    std::optional<double> scopeHours;
    std::optional<double> startedHours;
    std::optional<double> completedHours;
    std::optional<qint64> scopeCount;
    std::optional<qint64> completedCount;

    static CycleBurndownPoint fromJson(const Json& value);
    // The seven keys, absent values as null.
    Json toJson() const;
    bool operator==(const CycleBurndownPoint&) const = default;
};

// The server's progress report of one cycle.
struct CycleProgressReport
{
    Cycle cycle;
    CycleProgress current;
    QList<CycleBurndownPoint> series;
    QList<CycleAssigneeProgress> byAssignee;

    // "cycle" is required; entries of the lists that are not objects are skipped.
    static CycleProgressReport fromJson(const Json& value, Instant now);
    Json toJson() const;
    bool operator==(const CycleProgressReport&) const = default;
};

// A cycle's progress from its tasks, in one pass: cancelled tasks count nowhere; a task's effort is
// its estimate when above zero, else the default when above zero, else 0; done tasks are completed
// (and awaiting when their confirmation is "pending"); in progress and testing are started.
// Percent by hours, else by counts, one decimal; hours to two decimals; halves away from zero.
CycleProgress computeCycleProgress(const QList<Task>& tasks, double defaultEstimateHours);

// Hours to one decimal, written without a fraction when whole: 2 -> "2h", 2.25 -> "2.3h".
QString cycleHoursText(double hours);
// The percent as a whole number: 66.7 -> "67%", 12.5 -> "13%".
QString cyclePercentText(double percent);

// The caption under a progress bar: "<done> of <scope> quests", the hours part when the scope has
// hours, and the awaiting part when tasks await confirmation.
struct CycleProgressCaption
{
    QString counts; // "1 of 3 quests" with " · 1h of 3h" when there are hours
    QString awaiting; // " · 2 awaiting confirmation", or empty

    QString text() const { return counts + awaiting; }
};
CycleProgressCaption cycleProgressCaption(const CycleProgress& progress);

} // namespace tolvik
