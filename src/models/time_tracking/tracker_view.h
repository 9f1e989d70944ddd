#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/time_run.h"
#include "models/time_tracking/tracker_blocks.h"
#include "models/time_tracking/tracker_kinds.h"
#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "models/time_tracking/tracker_window_record.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

class JsonWriter;

// What the main window sends the tracker window: one immutable view built from its
// tracker, timers, tasks and assistant thread, as JSON text over the window channel.
// Readers fill defaults for whatever is missing or odd; only the required contents
// (a day block's entry, run and agent entries, a draft's or suggestion's task id) and a
// text or number of the wrong JSON type throw RecordFormatError, which makes the whole
// view unreadable. Times are written in UTC with milliseconds.

// `_date`: a time from a text that parses as ISO-8601, else none.
std::optional<Instant> trackerViewDate(const Json& value);
// `_map`: a copy of a JSON object, an empty object for anything else.
Json trackerViewMap(const Json& value);

// The main window's look, sent with every view and to the pill. Compares by value.
struct TrackerTheme
{
    QString focusMode = QStringLiteral("work"); // a FocusMode key; the main window sends "me"
    std::optional<QString> brightness;         // "light" or "dark"; none follows the system
    std::optional<QString> packId;             // none keeps the current pack
    double textScale = 1.0;                    // the main window's text size ("text_scale")

    Json toJson() const;
    static TrackerTheme fromJson(const Json& json);
    bool operator==(const TrackerTheme&) const = default;
};

// One app of the open block on the now card.
struct TrackerNowApp
{
    std::optional<QString> appId;
    qint64 minutes = 0;
    QString name;
    bool operator==(const TrackerNowApp&) const = default;
};

// The now card.
struct TrackerNowView
{
    TrackerPhase phase = TrackerPhase::idle;
    std::optional<QString> title;
    std::optional<QString> meta;
    std::optional<Instant> since;
    std::vector<TrackerNowApp> apps;
    std::optional<QString> reason;
    std::optional<QString> front;
    std::optional<QString> taskId;
    bool notWork = false;
    std::vector<TrackerSuggestion> suggestions;
    std::optional<QString> clientId;
    QStringList domains;
    bool manual = false;

    Json toJson() const;
    static TrackerNowView fromJson(const Json& json);
    bool operator==(const TrackerNowView&) const = default;
};

// One running timer row, one per task of a timer.
struct TrackerTimerView
{
    QString taskId;
    QString title = QStringLiteral("A task");
    Instant since;

    Json toJson() const;
    // A missing or unreadable "since" reads as `readAt`.
    static TrackerTimerView fromJson(const Json& json, Instant readAt);
    bool operator==(const TrackerTimerView&) const = default;
};

// "key", "app_id", "app_name", "label", "states" ({state: [[start, end], ...]}).
Json trackerWindowToJson(const TrackerWindow& window);
void trackerWindowWriteJson(JsonWriter& out, const TrackerWindow& window);
// None for a window without a non-empty text key; bad spans are dropped.
std::optional<TrackerWindow> trackerWindowFromJson(const Json& json);

// One of today's blocks: a run of entries shown as one row.
struct TrackerDayBlock
{
    TimeEntry entry;
    QString title;
    std::optional<QString> tag;
    std::optional<QString> draftTaskId;
    QStringList localTitles;
    QStringList localDomains;
    std::vector<std::pair<QString, QString>> localApps; // title or site -> app, in order
    std::vector<TimeEntry> run;                         // only for runs of two or more entries
    std::vector<TrackerWindow> windows;
    std::vector<std::pair<QString, TrackerRole>> roles; // window key -> role, in order
    std::vector<TimeEntry> agents;
    bool asksStillRunning = false;
    std::vector<std::pair<QString, QString>> agentTitles; // client id -> first local title

    Json toJson() const;
    // toJson's text, written straight out.
    void writeJson(JsonWriter& out) const;
    // Throws RecordFormatError without a readable entry.
    static TrackerDayBlock fromJson(const Json& json);
    // The block's run entries, or its entry alone; no agents.
    TimeRun asRun() const;
    bool operator==(const TrackerDayBlock&) const = default;
};

// One line of what the engine is watching.
struct TrackerWatch
{
    TrackerWatchKind kind = TrackerWatchKind::observing;
    QString label = QStringLiteral("Something new");
    Instant since;
    QStringList clientIds;
    std::optional<QString> windowKey;
    std::optional<QString> state;
    std::optional<QString> taskTitle;
    bool agent = false;
    bool change = false;

    Json toJson() const;
    static TrackerWatch fromJson(const Json& json, Instant readAt);
    // The sentence shown for the line.
    QString line() const;
    // No window key and one of the activities' client ids among the line's.
    bool onActivity(const QStringList& activityClientIds) const;
    bool operator==(const TrackerWatch&) const = default;
};

// The question asked after an absence.
struct TrackerAwayView
{
    qint64 minutes = 0;
    QString title = QStringLiteral("a task");
    bool operator==(const TrackerAwayView&) const = default;
};

// An open question whether a coding agent still runs.
struct TrackerAgentAskView
{
    QString clientId;
    Instant since;
    bool operator==(const TrackerAgentAskView&) const = default;
};

// The whole view.
struct TrackerView
{
    bool supported = false;
    bool running = false;
    bool paused = false;
    bool offline = false;
    bool matchingLimited = false;
    bool accessibilityMissing = false;
    TrackerNowView now;
    std::vector<TrackerTimerView> timers;
    std::vector<TrackerDraft> drafts;
    std::optional<TrackerAwayView> away;
    std::optional<QString> offerTitle;
    std::optional<QString> neverOfferName;
    qint64 unsortedDays = 0;
    qint64 todayMinutes = 0;
    std::vector<TrackerDayBlock> today;
    std::vector<TrackerWatch> watching;
    std::optional<TrackerAgentAskView> agentAsk;
    std::optional<Instant> notTrackedSince;
    std::optional<QString> notTrackedLabel;
    bool notTrackedJudged = false;
    std::optional<QString> syncProblem; // "refused" or "clockAhead"
    std::optional<Instant> clockHeldAt;
    TrackerTheme theme;
    std::vector<TrackerWendoLine> wendo;
    bool wendoWorking = false;
    std::optional<QString> wendoThreadId;
    std::optional<Instant> wendoReadAt;

    Json toJson() const;
    // The JSON text the main window sends, written straight out (toJson is this text read back).
    QByteArray toJsonText() const;
    // Throws RecordFormatError when the view is unreadable; `readAt` fills missing times of timers and watches.
    static TrackerView fromJson(const Json& json, Instant readAt);
    bool operator==(const TrackerView&) const = default;
};

} // namespace tolvik
