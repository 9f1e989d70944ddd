#pragma once

#include "widgets/routing/router_view.h"

namespace tolvik {

class StateContainer;

// The router of a window, bound to it: what it shows goes to the window's router
// state, the task shell's pop-ups to its "a pop-up is open" flag, and screen views
// (unless `sources` tells them elsewhere) to product analytics. Null `state`: bound
// to nothing.
RouterView* makeWindowRouter(RouterSources sources, StateContainer* state, QWidget* parent = nullptr);

} // namespace tolvik
