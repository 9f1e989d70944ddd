#include "screens/wallet/tracked_block_actions.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "models/tasks/records/task.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/router_view.h"

#include <QPointer>

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const TrackedBlockViews>>> trackedBlockViewsProvider{
    "trackedBlockViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const TrackedBlockViews>>>(nullptr);
    }};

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
        const std::shared_ptr<const TrackedBlockViews> views = guarded->read(trackedBlockViewsProvider).state();
        return views && views->details ? views->details(*guarded, request, onToggle) : nullptr;
    };
    return fields;
}

namespace {

QCoro::Task<void> moveTrackedBlock(QPointer<TrackedBlockRow> row, QPointer<StateContainer> state, TrackedBlockRequest request)
{
    if (!row || !state)
        co_return;
    const std::shared_ptr<const TrackedBlockViews> views = state->read(trackedBlockViewsProvider).state();
    if (!views || !views->moveTime)
        co_return;
    co_await views->moveTime(row, *state, std::move(request));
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
        const std::shared_ptr<const TrackedBlockViews> views = guarded->read(trackedBlockViewsProvider).state();
        if (views && views->showSheet)
            spawn(views->showSheet(row, *guarded, request), "tracked block sheet");
    });
    QObject::connect(row, &TrackedBlockRow::chooseTaskRequested, row, [row, guarded](const TrackedBlockRequest& request) {
        spawn(moveTrackedBlock(QPointer<TrackedBlockRow>(row), guarded, request), "tracked block move");
    });
}

} // namespace tolvik
