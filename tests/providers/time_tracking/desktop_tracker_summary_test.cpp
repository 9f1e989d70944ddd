// The status line tray, menu bar and pill show: task titles and the needs-you mark of drafts.
#include "providers/time_tracking/desktop_tracker_summary.h"
#include "providers/time_tracking/tracker_view_builder.h"

#include "providers/time_tracking/desktop_tracker_notifier.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task summaryTask(const char* id, const char* title)
{
    TaskData data;
    data.id = QString::fromUtf8(id);
    data.title = QString::fromUtf8(title);
    return Task(std::move(data));
}

DesktopTrackerState trackingOn(std::optional<QString> taskId)
{
    DesktopTrackerState state;
    state.supported = true;
    state.enabled = true;
    state.running = true;
    state.now.phase = TrackerPhase::tracking;
    TrackerBlock block;
    block.clientId = QStringLiteral("b1");
    block.startedAt = Instant::fromSeconds(1'772'445'600);
    block.taskId = std::move(taskId);
    state.now.block = block;
    return state;
}

TEST(DesktopTrackerSummary, TaskTitlesComeFromTheTaskListThenTheWeeksAllocations)
{
    const QList<Task> tasks{summaryTask("t1", "Fix login"), summaryTask("t2", "")};
    const QHash<QString, QString> allocations{{QStringLiteral("t1"), QStringLiteral("Old name")},
                                              {QStringLiteral("t3"), QStringLiteral("Write the report")},
                                              {QStringLiteral("t4"), QString()}};
    const std::pair<const char*, const char*> cases[] = {
        {"t1", "Tracking \u00B7 Fix login"},       // the list wins over an allocation's older title
        {"t2", "Tracking \u00B7 Untitled task"},   // a blank title in the list
        {"t3", "Tracking \u00B7 Write the report"}, // only the week knows it
        {"t4", "Tracking \u00B7 Untitled task"},   // the week's title is blank
        {"t9", "Tracking \u00B7 a task"},          // nobody knows it
    };
    for (const auto& [id, label] : cases)
        EXPECT_EQ(desktopTrackerSummary(trackingOn(QString::fromUtf8(id)), tasks, std::nullopt, allocations).label,
                  QString::fromUtf8(label))
            << id;
    // The tracker window keeps its own fallback.
    EXPECT_EQ(TrackerTaskTitles(tasks, {}).titleOf(QStringLiteral("t9")), QStringLiteral("A task"));

    DesktopTrackerState supervising = trackingOn(std::nullopt);
    supervising.now.phase = TrackerPhase::supervising;
    TrackerBlock agent;
    agent.clientId = QStringLiteral("a1");
    agent.startedAt = Instant::fromSeconds(1'772'445'000);
    agent.taskId = QStringLiteral("t1");
    supervising.now.agentBlock = agent;
    EXPECT_EQ(desktopTrackerSummary(supervising, tasks, std::nullopt).label, QStringLiteral("Supervising \u00B7 Fix login"));
}

TEST(DesktopTrackerSummary, DraftsOrASyncProblemRaiseTheNeedsYouMark)
{
    TrackerStatus drafted;
    TrackerDraft draft;
    draft.taskId = QStringLiteral("d1");
    drafted.drafts.push_back(draft);
    const TrackerStatus none;
    DesktopTrackerState problem = trackingOn(QStringLiteral("t1"));
    problem.syncProblem = TrackerSyncProblem::refused;
    DesktopTrackerState paused = trackingOn(QStringLiteral("t1"));
    paused.running = false;
    paused.paused = true;

    struct Case
    {
        const char* what;
        DesktopTrackerState state;
        std::optional<TrackerStatus> status;
        TrackerDot dot;
    };
    const Case cases[] = {
        {"nothing read yet", trackingOn(QStringLiteral("t1")), std::nullopt, TrackerDot::tracking},
        {"a status without drafts", trackingOn(QStringLiteral("t1")), none, TrackerDot::tracking},
        {"a draft waits", trackingOn(QStringLiteral("t1")), drafted, TrackerDot::needsYou},
        {"a sync problem", problem, none, TrackerDot::needsYou},
        {"paused: nothing else counts", paused, drafted, TrackerDot::none},
    };
    for (const Case& c : cases) {
        const TrackerSummary summary = desktopTrackerSummary(c.state, {summaryTask("t1", "Fix login")}, c.status);
        EXPECT_EQ(summary.dot, c.dot) << c.what;
    }
    EXPECT_EQ(desktopTrackerSummary(paused, {}, drafted).label, QStringLiteral("Time tracker paused"));
}

} // namespace
} // namespace tolvik
