#pragma once

#include "widgets/wallet/tracked_block_row.h"

#include <functional>

namespace tolvik {

class StateContainer;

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
