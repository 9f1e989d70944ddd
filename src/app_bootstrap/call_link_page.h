#pragma once

#include "core/calls/call_link_args.h"

#include <QPointer>

class QWidget;

namespace tolvik {

class RouterView;
class StateContainer;

// The "/call/:sessionId" page of the app's window over the installed call engine, the call
// overlay and the window's sign-in state; nullptr while the call engine is not installed.
QWidget* buildCallDeepLinkPage(StateContainer& state, QPointer<RouterView> router, CallDeepLinkArgs args);

} // namespace tolvik
