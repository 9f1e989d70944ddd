#pragma once

#include "models/time_tracking/time_entry.h"
#include "services/desktop_tracker/tracker_local_details.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// One window recorded on this computer inside a block.
using TrackerLocalWindow = TrackerLocalDetails::Window;

// A window, or one state of it (`state` set), that the user acts on inside a block.
struct TrackerHeldWindow
{
    std::optional<QString> state; // none: the whole window
    TrackerLocalWindow window;
};

// "w:" and the window's key for the whole window, "s:", the key, "|" and the state for one state.
QString trackerMoveKey(const TrackerHeldWindow& held);

// Spans sorted by start, each one that overlaps or touches the one before it merged into it.
std::vector<TimeSpan> trackerMergedSpans(std::vector<TimeSpan> spans);
// The sum of each span's whole seconds (not merged first).
qint64 trackerSpanSeconds(const std::vector<TimeSpan>& spans);
// The merged spans of all the window's states, or of the one given.
std::vector<TimeSpan> trackerWindowSpans(const TrackerLocalWindow& window, const std::optional<QString>& state = std::nullopt);
// A state's lines, trimmed, the empty ones left out, joined with " · ".
QString trackerStateText(const QString& state);
// The first line without its " - label" or " — label" ending, and the second line after " · ".
QString trackerDetailText(const QString& text, const QString& label);

// One row of a block's "Where" list.
struct TrackerWhereRow
{
    QStringList titles; // the recorded texts the row stands for (what forgetting deletes)
    bool other = false; // the "Other" head
    int depth = 0;      // 0 app, 1 window, folder or text under its app, 2 under a window or folder
    QString label;
    QString fullText;
    QString appName;
    std::optional<TrackerApp> app;
    std::shared_ptr<const TrackerLocalWindow> window; // shared by the window's rows
    std::optional<QString> state;
    std::optional<qint64> seconds;

    // The held window of a row with a window; none otherwise.
    std::optional<TrackerHeldWindow> held() const;
};

// What this computer recorded for a block, as its hosts pass it to the rows.
struct TrackerWhereInput
{
    std::vector<TrackerApp> apps; // the entry's
    QStringList domains;
    QHash<QString, QString> detailApps; // "title:"/"domain:" and the text -> app id
    QStringList titles;
    std::vector<TrackerLocalWindow> windows;
};

std::vector<TrackerWhereRow> trackerWhereRows(const TrackerWhereInput& input);

// One coding-agent session beside a block.
struct TrackerAgentSession
{
    QString id; // its first entry's
    QString agent;
    QString title;
    qint64 minutes = 0;
    std::vector<TimeEntry> entries;

    bool running() const;
};

// One session per run of the entries; `titleOf` gives an entry's title recorded here.
std::vector<TrackerAgentSession> trackerAgentSessions(
    const std::vector<TimeEntry>& entries,
    const std::function<std::optional<QString>(const TimeEntry&)>& titleOf = {});

} // namespace tolvik
