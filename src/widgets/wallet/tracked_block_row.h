#pragma once

#include "models/time_tracking/time_run.h"
#include "models/time_tracking/week_report.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class RunPauseList;
class RunPauseToggle;
class Task;
class TrackedBlockLine;

// What a tracked block needs of its task: its title, and whether it is a draft the tracker made.
struct TrackedBlockTask
{
    QString id;
    QString title;
    bool draft = false; // its metadata holds "time_draft"
};
using TrackedTaskLookup = std::function<std::optional<TrackedBlockTask>(const QString& taskId)>;

// A lookup over one reading of the task store's list (indexed once, shared by its copies).
TrackedTaskLookup trackedTaskLookup(const QList<Task>& tasks);

// What a row asks its host to do with its block: open it in a sheet or move its time to a task.
struct TrackedBlockRequest
{
    TimeEntry entry;                // the run's merged row
    std::vector<TimeEntry> rows;    // the run's entries
    std::vector<TimeEntry> agents;  // the run's agent entries
    std::optional<QString> draftTaskId;
    QString title;
    Instant week; // the local Monday of the week shown
};

// The row's values: the block and what it reads of its window at each build.
struct TrackedBlockRowFields
{
    explicit TrackedBlockRowFields(TimeRun blockRun) : entry(blockRun.row()), run(std::move(blockRun)) {}

    TimeEntry entry; // the run's merged row
    TimeRun run;
    std::vector<WeekProject> projects;
    bool expanded = false;
    Instant week;

    TrackedTaskLookup tasks;     // the task store's list
    bool trackerAllowed = false; // the feature policy allows the time tracker
    bool narrow = false;         // the window uses sheets (below 768)
    Instant now;                 // one reading of the window's clock
    // Builds the details of an open tracker block; the row takes the widget over. None: no details.
    std::function<QWidget*(const TrackedBlockRequest& request)> details;
};

enum class TrackedBlockTap { none, openTask, toggle, sheet };

// What a row shows and does, decided from its fields alone.
struct TrackedBlockPlan
{
    bool trackerMode = false;
    std::optional<TrackedBlockTask> task;
    QString title;
    std::optional<QString> tag;
    qint64 spanMinutes = 0;
    std::optional<bool> lineExpanded;
    TrackedBlockTap tap = TrackedBlockTap::none;
    bool offersChooseTask = false;
    bool showsDetails = false;
    bool showsPauses = false;
};
TrackedBlockPlan trackedBlockPlan(const TrackedBlockRowFields& fields);

// A timer run's pauses under its row: a "paused" summary that folds open a list of the pauses,
// closed each time it is made.
class TimerRunPauses : public QWidget
{
    Q_OBJECT

public:
    TimerRunPauses(const TimeRun& run, Instant now, QWidget* parent = nullptr);

    bool expanded() const { return _expanded; }
    RunPauseToggle* toggle() const { return _toggle; }
    RunPauseList* list() const { return _list; }
    void setExpanded(bool expanded);

private:
    TimeRun _run;
    Instant _now;
    bool _expanded = false;
    RunPauseToggle* _toggle = nullptr;
    RunPauseList* _list = nullptr;
};

// One block of the week's list: feeds a TrackedBlockLine from a timer run and decides its tap,
// "Choose task", details and pauses. It holds no state: the open state is the host's, which
// hears the requests.
class TrackedBlockRow : public QWidget
{
    Q_OBJECT

public:
    explicit TrackedBlockRow(TrackedBlockRowFields fields, QWidget* parent = nullptr);

    const TrackedBlockPlan& plan() const { return _plan; }
    TrackedBlockLine* line() const { return _line; }
    TimerRunPauses* pauses() const { return _pauses; }
    TrackedBlockRequest request() const;

Q_SIGNALS:
    void toggleRequested();
    void openTaskRequested(const QString& taskId);
    void sheetRequested(const TrackedBlockRequest& request);
    void chooseTaskRequested(const TrackedBlockRequest& request);

private:
    TrackedBlockRowFields _fields;
    TrackedBlockPlan _plan;
    TrackedBlockLine* _line = nullptr;
    TimerRunPauses* _pauses = nullptr;
};

} // namespace tolvik
