#include "screens/wallet/tracked_block_actions.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "models/tasks/records/task.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/tracker_block_window.h"
#include "screens/time_tracking/tracker_block_sheet.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/router_view.h"

#include <QPointer>

namespace tolvik {

TrackedBlockRowFields trackedBlockRowFields(StateContainer& state, const QWidget* context, TimeRun run,
                                            std::vector<WeekProject> projects, bool expanded, Instant week,
                                            std::function<void()> onToggle)
{
    TrackedBlockRowFields fields(std::move(run));
    fields.projects = std::move(projects);
    fields.expanded = expanded;
    fields.week = week;
    fields.tasks = trackedTaskLookup(state.read(taskProvider).state().tasks);
    fields.trackerAllowed = state.read(featurePolicyDecisionProvider(AppFeature::timeTracker)).state().available;
    fields.narrow = context ? usesSheet(context) : false;
    fields.now = windowClock(state).now();
    QPointer<StateContainer> guarded(&state);
    fields.details = [guarded, onToggle = std::move(onToggle)](const TrackedBlockRequest& request) -> QWidget* {
        if (!guarded)
            return nullptr;
        WeekEntriesNotifier* weekCache = &guarded->read(myWeekEntriesProvider(request.week));
        const TrackerBlockWindow window = TrackerBlockWindow::of(*guarded, weekCache);
        auto* details = new TrackerBlockDetails({request.entry, request.rows, request.agents, request.draftTaskId, onToggle},
                                                window.tracker, window.store, TrackerMoveHooks{});
        // The hooks need the details' own place in the window for their snack bars and picker.
        details->setHooks(trackerMoveHooksFor(details, *guarded, window));
        return details;
    };
    return fields;
}

namespace {

QCoro::Task<void> moveTrackedBlock(QPointer<TrackedBlockRow> row, QPointer<StateContainer> state, TrackedBlockRequest request)
{
    if (!row || !state)
        co_return;
    WeekEntriesNotifier* weekCache = &state->read(myWeekEntriesProvider(request.week));
    const TrackerBlockWindow window = TrackerBlockWindow::of(*state, weekCache);
    const TrackerMoveHooks hooks = trackerMoveHooksFor(row, *state, window);
    const auto store = window.store;
    const auto tracker = window.tracker;
    TrackerBlockRef block{request.entry, request.rows, request.agents};
    co_await moveTrackerTime(std::move(block), {}, {}, false, false, hooks, *store, *tracker);
}

} // namespace

void bindTrackedBlockRow(TrackedBlockRow* row, StateContainer& state)
{
    QPointer<StateContainer> guarded(&state);
    QObject::connect(row, &TrackedBlockRow::openTaskRequested, row, [row](const QString& taskId) {
        if (RouterView* router = routerViewAbove(row))
            router->go(taskRoute(taskId));
    });
    QObject::connect(row, &TrackedBlockRow::sheetRequested, row, [row, guarded](const TrackedBlockRequest& request) {
        if (!guarded)
            return;
        spawn(showTrackerBlockSheet(row, *guarded, request.agents, request.draftTaskId, request.entry, request.rows,
                                    request.title, request.week),
              "tracked block sheet");
    });
    QObject::connect(row, &TrackedBlockRow::chooseTaskRequested, row, [row, guarded](const TrackedBlockRequest& request) {
        spawn(moveTrackedBlock(QPointer<TrackedBlockRow>(row), guarded, request), "tracked block move");
    });
}

} // namespace tolvik
