#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"
#include "utils/time/monday.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvik {

class JsonWriter;

// The share of an entry's minutes given to one task.
struct TimeAllocation
{
    QString taskId;
    qint64 minutes = 0;
    std::optional<QString> note;  // for this task only
    std::optional<QString> title; // the task's title when the server adds it

    static TimeAllocation fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TimeAllocation&) const = default;
};

// Another block of the same person that overlaps an entry and shares its time.
struct TimeSharer
{
    QString source = QStringLiteral("timer"); // "session", "manual", anything else a timer
    std::optional<QString> name;

    static TimeSharer fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TimeSharer&) const = default;
};

struct TimeSpan
{
    Instant start;
    Instant end;
    bool operator==(const TimeSpan&) const = default;
};

// One app inside a tracked block.
struct TrackerApp
{
    std::optional<QString> appId;
    QString name;
    qint64 minutes = 0;
    std::vector<TimeSpan> spans;
    QStringList otherAppIds; // further ids under which the same app was seen

    static TrackerApp fromJson(const Json& json);
    Json toJson() const;
    // appId first when present, then the other ids that differ from it.
    QStringList appIds() const;
    // This record and another of the same app as one.
    TrackerApp mergedWith(const TrackerApp& other) const;
    bool operator==(const TrackerApp&) const = default;
};

struct TrackerSuggestion
{
    QString taskId;
    std::optional<QString> reason;

    Json toJson() const;
    bool operator==(const TrackerSuggestion&) const = default;
};

// Why the tracker placed a block on its task.
struct TrackerMatch
{
    QString reason = QStringLiteral("none");
    std::vector<TrackerSuggestion> suggestions;
    std::optional<QString> appKind;
    std::optional<QString> activity; // the tracker activity the block belongs to
    std::optional<QString> agent;    // the coding agent's display name on agent entries

    static TrackerMatch fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TrackerMatch&) const = default;
};

struct TimeEntryProject
{
    QString id;
    QString title;
    bool operator==(const TimeEntryProject&) const = default;
};

// One block of tracked time of one user: a timer piece, a logged block, a
// terminal session's time, a tracker upload or an agent's supervision. The
// JSON form is the only one anywhere: the backend's answers, local snapshots
// and the tracker window all carry it. Readers throw RecordFormatError.
struct TimeEntry
{
    QString id;
    QString userId;
    std::optional<QString> teamId;
    Instant startedAt;
    std::optional<Instant> endedAt;
    qint64 minutes = 0;
    bool running = true;
    std::optional<QString> note;
    QString source = QStringLiteral("timer");
    std::vector<TimeAllocation> allocations;
    std::vector<TimeSharer> sharedWith;
    std::optional<QString> mode; // none, "candidate" or "held"
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> platform;
    std::optional<Instant> lastActiveAt;
    std::vector<TrackerApp> apps;
    std::optional<TrackerMatch> match;
    bool notWork = false;
    std::optional<QString> clientId;
    std::optional<TimeEntryProject> project;
    std::optional<QString> resumedFromId;
    std::optional<QString> endReason;
    bool paused = false;
    std::optional<qint64> runWorkedSeconds;

    // Ten years of minutes: the most a running entry read from outside counts.
    static constexpr qint64 kMaxRunningMinutes = 10LL * 366 * 24 * 60;

    // Clamped to its span: an end before the start becomes the start; minutes (and each
    // allocation's) below zero become zero, beyond the span the span.
    static TimeEntry fromJson(const Json& json);
    static void clampToSpan(TimeEntry& entry);
    Json toJson() const;
    // toJson's text, written straight out (a week of entries in the tracker window's view).
    void writeJson(JsonWriter& out) const;

    struct Changes
    {
        std::optional<Instant> startedAt;
        std::optional<Instant> endedAt;
        std::optional<qint64> minutes;
        std::optional<bool> running;
        std::optional<QString> note;
        bool clearNote = false; // wins over a given note
        std::optional<QString> source;
        std::optional<std::vector<TimeAllocation>> allocations;
        std::optional<QString> mode;
        std::optional<TrackerMatch> match;
        std::optional<bool> notWork;
        std::optional<QString> endReason;
        std::optional<bool> paused;
        std::optional<qint64> runWorkedSeconds;
    };
    TimeEntry copyWith(const Changes& changes) const;

    // `now` stands in for a missing end: the caller's clock reading.
    qint64 spanSeconds(Instant now) const;
    qint64 clockSeconds(Instant now) const;
    qint64 clockMinutes(Instant now) const;
    qint64 spanMinutes(Instant now) const;
    bool isCandidate() const { return mode == QLatin1String("candidate"); }
    bool fromSession() const { return source == QLatin1String("session"); }
    bool fromTracker() const { return source == QLatin1String("activity") || source == QLatin1String("agent"); }
    bool isUnsorted() const { return fromTracker() && allocations.empty() && !notWork; }
    bool isLivePause(Instant now) const;
    // "Agent", "Timer", "Link" or none.
    std::optional<QString> trackerTag() const;
    QStringList taskIds() const;
    bool covers(const QString& taskId) const;
    qint64 minutesFor(const QString& taskId) const;
    std::optional<QString> noteFor(const QString& taskId) const;

    bool operator==(const TimeEntry&) const = default;
};

// Seconds paid in the entry's run before it: the ended, non-candidate pieces
// reached through resumedFromId.
qint64 runPaidSeconds(const TimeEntry& entry, const std::vector<TimeEntry>& entries);


// A time of the time-entry JSON: a zone-less text is local wall-clock time.
// Throws RecordFormatError for a text that is not a time.
Instant readEntryTime(const QString& text, std::string_view key);
// The list under `key`: absent or null is empty, non-object items are skipped,
// anything but a list throws, and so does an entry that fails its reading.
std::vector<TimeEntry> timeEntriesFromJson(const Json& json, std::string_view key);
Json timeEntriesToJson(const std::vector<TimeEntry>& entries);
// The local calendar date of a time, "2025-03-04".
QString entryDayText(Instant time);

} // namespace tolvik
