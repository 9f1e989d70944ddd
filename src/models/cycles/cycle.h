#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A cycle record that cannot be read: a required key is missing or a value has the wrong kind.
class CycleFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class CycleStatus { upcoming, active, cooldown, completed };

// "upcoming", "active", "cooldown", "completed".
QString cycleStatusWireForm(CycleStatus status);
// "Upcoming", "Active", "Cooldown", "Completed".
QString cycleStatusLabel(CycleStatus status);
// The member whose wire form is exactly `text` (case counts); anything else reads as upcoming.
CycleStatus cycleStatusFromString(const QString& text);

// One repeating time box of a workspace.
struct Cycle
{
    QString id;
    QString teamId;
    qint64 number = 0;
    std::optional<QString> name;
    std::optional<QString> description;
    Instant startsAt;
    Instant endsAt;
    std::optional<Instant> completedAt;
    CycleStatus status = CycleStatus::upcoming;
    qint64 taskCount = 0;

    // Throws CycleFormatError. Without a "status" the status follows the dates as seen at `now`.
    static Cycle fromJson(const Json& value, Instant now);
    Json toJson() const;

    // Completed once completed; before the start upcoming; before the end active; else cooldown
    // (until the server marks it completed).
    static CycleStatus deriveStatus(std::optional<Instant> completedAt, Instant endsAt, Instant startsAt, Instant now);

    // The trimmed name when that leaves text, else "Cycle " and the number.
    QString label() const;
    // Whole days until the end, any part of a day counting as one; 0 once it has ended.
    qint64 daysRemaining(Instant now) const;

    bool operator==(const Cycle&) const = default;
};

// The rows of a list answer that read; the rest are left out and counted in `skipped`.
QList<Cycle> cyclesFromRows(const Json& rows, Instant now, int* skipped = nullptr);

// The cycles a picker offers, in list order: the active and upcoming ones.
QList<Cycle> offeredCycles(const QList<Cycle>& cycles);
// The first cycle of that id, whatever its status.
std::optional<Cycle> cycleById(const QList<Cycle>& cycles, const std::optional<QString>& id);
// The label a task row shows for the cycle it is in: none without a cycle or for one not in the list.
std::optional<QString> cycleChipLabel(const QList<Cycle>& cycles, const std::optional<QString>& cycleId);

// A workspace's cycle settings.
struct CycleSettings
{
    // The values a copy may change; teamId and timezone always carry over.
    struct Changes
    {
        std::optional<bool> enabled;
        std::optional<qint64> durationWeeks;
        std::optional<qint64> startWeekday;
        std::optional<qint64> cooldownDays;
        std::optional<qint64> upcomingCount;
        std::optional<bool> autoAddStarted;
        std::optional<bool> autoRollover;
        std::optional<double> defaultEstimateHours;
    };

    QString teamId;
    bool enabled = false;
    qint64 durationWeeks = 2;
    qint64 startWeekday = 1; // 1 Monday .. 7 Sunday
    qint64 cooldownDays = 0;
    qint64 upcomingCount = 2;
    bool autoAddStarted = true;
    bool autoRollover = true;
    double defaultEstimateHours = 1.0;
    QString timezone = QStringLiteral("UTC");

    // Throws CycleFormatError.
    static CycleSettings fromJson(const Json& value);
    // All ten keys, the time zone included.
    Json toJson() const;
    CycleSettings copyWith(const Changes& changes) const;

    bool operator==(const CycleSettings&) const = default;
};

// The answer to closing a cycle; only `closed` is acted on.
struct CycleCloseResult
{
    bool closed = false;
    qint64 rolled = 0; // unfinished tasks moved on to the next cycle
    qint64 released = 0;
    std::optional<QString> nextCycleId;

    static CycleCloseResult fromJson(const Json& value);
    bool operator==(const CycleCloseResult&) const = default;
};

// The answer to moving tasks into or out of a cycle.
struct CycleAssignResult
{
    QStringList moved;
    QStringList failed;
    std::optional<QString> cycleId;

    static CycleAssignResult fromJson(const Json& value);
    bool operator==(const CycleAssignResult&) const = default;
};

} // namespace tolvik
