#pragma once

#include <QStringList>

#include <functional>

namespace tolvik {

class LibraryBulkBar;
class StateContainer;

// Runs the bar's archive and trash over the window's library tree, one page after another with
// the ids taken when the run starts, then says the outcome once in the window's snack bar and
// clears the selection (whatever failed). "Move to…" hands the ids on and clears at once.
void bindLibraryBulkBar(LibraryBulkBar* bar, StateContainer& state, std::function<void(QStringList ids)> onMove,
                        std::function<void()> onClear);

} // namespace tolvik
