#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QObject;

namespace tolvik {

class LayoutUpkeep;
class StateContainer;

// The upkeep of a window's layout, for as long as `parent` lives: as the window's account it
// drains the pending uploads and replays unsaved work when the device comes back online, and it
// keeps that account's AI cap fresh from its gateway and inbox; across sign-outs and switches it
// follows the window's account. `fetchAiUsage` none: the one the window's root installs (WindowUpkeepHooks).
LayoutUpkeep* startWindowLayoutUpkeep(StateContainer& window, QObject* parent,
                                      std::function<QCoro::Task<Json>()> fetchAiUsage = {});

} // namespace tolvik
