#pragma once

#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

class StateContainer;

// What the window's layout upkeep takes from areas ranked above the caches', which the window's
// root installs: the main holders read again when the device comes back online, the account's
// AI usage the cap is read from, and the documents' unsent edits and live changes. Unset, no
// holder is read again, the usage read fails as signed out and no document is replayed.
struct WindowUpkeepHooks
{
    std::function<void(StateContainer& state)> refreshHolders;
    std::function<QCoro::Task<Json>(StateContainer& state)> fetchAiUsage;
    // Sends the unsent edits of documents no page shows; atStart: at a start or a sign-in, when
    // the pages about to show may not have their own sessions yet.
    std::function<void(StateContainer& state, bool atStart)> replayDocumentDrafts;
    // Starts following document changes made elsewhere, for the signed-in account.
    std::function<void(StateContainer& state)> followDocumentChanges;
};

using WindowUpkeepHooksHolder = HooksHolder<WindowUpkeepHooks>;

extern const Provider<WindowUpkeepHooksHolder> windowUpkeepHooksProvider;

} // namespace tolvik
