#pragma once

#include <functional>

namespace tolvik {

class AccountSession;
class DesktopNotifications;

// Installs the incoming-call owners: the ring window, the in-app ring card and the call pages
// for the process (in the call engine), the signed-in account's answer owner, ring, end router
// and call listener behind them, the call hand-off ports they answer and the call listener's
// start. `notifications` (none: the ring window alone) carries the ring's banner.
void installIncomingCalls(std::function<AccountSession*()> session, DesktopNotifications* notifications);

// Gives the account's realtime ring listener its ring ports (the one presenting fan-in, the
// shown-ring memory, the window's wake-up) before it starts.
void attachListenerRingPorts(AccountSession& session);

} // namespace tolvik
