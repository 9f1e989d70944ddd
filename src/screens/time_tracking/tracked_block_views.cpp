#include "screens/time_tracking/tracked_block_views.h"

#include "providers/state/state_container.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/tracker_block_window.h"
#include "screens/time_tracking/tracker_block_sheet.h"
#include "screens/wallet/tracked_block_actions.h"

#include <memory>
#include <utility>

namespace tolvik {

void installTrackedBlockViews(StateContainer& state)
{
    auto views = std::make_shared<TrackedBlockViews>();
    views->details = [](StateContainer& window, const TrackedBlockRequest& request,
                        std::function<void()> onToggle) -> QWidget* {
        WeekEntriesNotifier* weekCache = &window.read(myWeekEntriesProvider(request.week));
        const TrackerBlockWindow block = TrackerBlockWindow::of(window, weekCache);
        auto* details = new TrackerBlockDetails(
            {request.entry, request.rows, request.agents, request.draftTaskId, std::move(onToggle)}, block.tracker,
            block.store, TrackerMoveHooks{});
        // The hooks need the details' own place in the window for their snack bars and picker.
        details->setHooks(trackerMoveHooksFor(details, window, block));
        return details;
    };
    views->showSheet = [](QWidget* context, StateContainer& window, TrackedBlockRequest request) {
        return showTrackerBlockSheet(context, window, std::move(request.agents), std::move(request.draftTaskId),
                                     std::move(request.entry), std::move(request.rows), std::move(request.title),
                                     request.week);
    };
    views->moveTime = [](QWidget* context, StateContainer& window, TrackedBlockRequest request) -> QCoro::Task<void> {
        WeekEntriesNotifier* weekCache = &window.read(myWeekEntriesProvider(request.week));
        const TrackerBlockWindow block = TrackerBlockWindow::of(window, weekCache);
        const TrackerMoveHooks hooks = trackerMoveHooksFor(context, window, block);
        const auto store = block.store;
        const auto tracker = block.tracker;
        TrackerBlockRef moved{request.entry, request.rows, request.agents};
        co_await moveTrackerTime(std::move(moved), {}, {}, false, false, hooks, *store, *tracker);
    };
    state.read(trackedBlockViewsProvider).setState(std::move(views));
}

} // namespace tolvik
