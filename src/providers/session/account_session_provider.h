#pragma once

// How providers reach the signed-in account's services: through the window's current session,
// read as a dependency, so a holder built over one account is disposed when the account changes.
//
//     inline const Provider<RoomsNotifier> roomsProvider{"roomsProvider", [](StateContainer& c) {
//         AccountSession& session = requireSession(c);
//         return std::make_unique<RoomsNotifier>(session.chat(), session.chatDatabase());
//     }};

#include "providers/state/window_owners.h"

namespace tolvik {

class AccountSession;
class StateContainer;

// The current session, or nullptr while signed out.
AccountSession* sessionOf(StateContainer& container);
// The current session; NotSignedInException while signed out.
AccountSession& requireSession(StateContainer& container);

} // namespace tolvik
