#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "widgets/wallet/tracked_block_row.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tolvik {

class StateContainer;

// What a tracked block row opens of the time tracker, which sits above the wallet and installs
// them (installTrackedBlockViews); none: the row opens nothing of it.
struct TrackedBlockViews
{
    // The open block's details; they run `onToggle` when they are done.
    std::function<QWidget*(StateContainer& state, const TrackedBlockRequest& request, std::function<void()> onToggle)>
        details;
    // The block's sheet over the main window; ends when it closes.
    std::function<QCoro::Task<void>(QWidget* context, StateContainer& state, TrackedBlockRequest request)> showSheet;
    // The change-task picker that moves the block's time (with undo), its notes over `context`.
    std::function<QCoro::Task<void>(QWidget* context, StateContainer& state, TrackedBlockRequest request)> moveTime;
};

extern const Provider<ValueNotifier<std::shared_ptr<const TrackedBlockViews>>> trackedBlockViewsProvider;

// A row's fields with what it reads of its window: the task store's list and the feature policy
// (both read, not watched: the host rebuilds on their changes), the sheet breakpoint of
// `context` and the window's clock. `onToggle` is what the details run when they are done.
TrackedBlockRowFields trackedBlockRowFields(StateContainer& state, const QWidget* context, TimeRun run,
                                            std::vector<WeekProject> projects, bool expanded, Instant week,
                                            std::function<void()> onToggle);

// Carries out a row's requests in the main window: a task's page, the block sheet, and the
// change-task picker that moves the block's time (with undo).
void bindTrackedBlockRow(TrackedBlockRow* row, StateContainer& state);

} // namespace tolvik
