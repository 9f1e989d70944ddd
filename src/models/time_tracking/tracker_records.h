#pragma once

#include "models/time_tracking/time_entry.h"
#include "utils/json/json.h"

namespace tolvik {

// The backend's answers about the desktop tracker and about changes to
// entries. Readers throw RecordFormatError, as the entry's own do.

struct TrackerSession
{
    QString deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> platform;
    Instant startedAt;
    Instant lastSeenAt;

    static TrackerSession fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TrackerSession&) const = default;
};

// A task the server drafted for unsorted tracked time.
struct TrackerDraft
{
    QString taskId;
    std::optional<QString> title;
    std::optional<QString> status;
    qint64 minutes = 0;
    std::optional<QString> projectId;
    std::optional<QString> projectTitle;

    static TrackerDraft fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TrackerDraft&) const = default;
};

struct TrackerUnsortedDay
{
    Instant day;
    qint64 minutes = 0;
    bool operator==(const TrackerUnsortedDay&) const = default;
};

struct TrackerStatus
{
    std::vector<TrackerSession> sessions;
    std::vector<TimeEntry> tracking; // what the tracker records right now
    std::vector<TrackerDraft> drafts;
    std::vector<TrackerUnsortedDay> unsortedDays;

    static TrackerStatus fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TrackerStatus&) const = default;
};

struct TrackerDraftAnswer
{
    std::optional<QString> taskId;
    std::optional<QString> existingTaskId; // chosen instead of drafting one

    static TrackerDraftAnswer fromJson(const Json& json);
    bool operator==(const TrackerDraftAnswer&) const = default;
};

struct TrackerConfig
{
    QStringList agentClis = defaultAgentClis();
    qint64 idleMinutes = 5;
    qint64 agentRunMaxMinutes = 30;
    QStringList ownSites = defaultOwnSites();
    QStringList ownApps = defaultOwnApps();

    static QStringList defaultAgentClis();
    static QStringList defaultOwnSites();
    // The product's own bundle and app ids, the Linux build's desktop id among them.
    static QStringList defaultOwnApps();

    static TrackerConfig fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const TrackerConfig&) const = default;
};

struct TrackerMatchAnswer
{
    std::optional<QString> taskId;
    QString reason = QStringLiteral("none");
    std::vector<TrackerSuggestion> suggestions;
    std::optional<QString> projectId;
    std::optional<QString> activityId;
    std::optional<QString> role; // "primary", "secondary" or "shared"

    static TrackerMatchAnswer fromJson(const Json& json);
    // The server's matching is unavailable: treat as no answer.
    bool unavailable() const { return reason == QLatin1String("unavailable"); }
    bool operator==(const TrackerMatchAnswer&) const = default;
};

struct TrackerJudgeAnswer
{
    bool ended = false;

    static TrackerJudgeAnswer fromJson(const Json& json);
};

// What the server made of one uploaded block.
struct TrackerBlockResult
{
    QString clientId;
    std::optional<QString> entryId;
    QString status = QStringLiteral("unchanged"); // "closed", "discarded", "too_short" or anything else
    bool taskRefused = false;
    std::optional<Instant> endedAt;

    static TrackerBlockResult fromJson(const Json& json);
    bool operator==(const TrackerBlockResult&) const = default;
};

// One way back from a reassignment. Keeps the whole object the server sent,
// so keys it added travel back unchanged.
struct ReassignUndo
{
    QStringList entryIds;
    std::optional<QString> taskId;
    bool notWork = false;
    Json raw;

    static ReassignUndo fromJson(const Json& json);
    Json toJson() const;
};

struct ReassignResult
{
    std::vector<TimeEntry> entries;
    std::vector<ReassignUndo> undo;

    // Entries from "data", undo records from the top-level "undo".
    static ReassignResult fromAnswer(const Json& answer);
};

struct DeleteResult
{
    QStringList entryIds;
    std::vector<TimeEntry> entries;
    qint64 deletedSeconds = 0;
    std::optional<QString> undo; // the key that undoes the deletion

    // Read from the answer's "data"; a non-object gives the empty result.
    static DeleteResult fromData(const Json& data);
};

struct TimeEntryPage
{
    std::vector<TimeEntry> entries;
    std::optional<QString> nextCursor; // none on the last page
};

} // namespace tolvik
