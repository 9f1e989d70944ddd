#pragma once

// How providers reach the signed-in account's services: through the window's current session,
// read as a dependency, so a holder built over one account is disposed when the account changes.
//
//     inline const Provider<RoomsNotifier> roomsProvider{"roomsProvider", [](StateContainer& c) {
//         AccountSession& session = requireSession(c);
//         return std::make_unique<RoomsNotifier>(session.chat(), session.chatDatabase());
//     }};

#include "providers/state/window_owners.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class StateContainer;

// The current session, or nullptr while signed out.
AccountSession* sessionOf(StateContainer& container);
// The current session; NotSignedInException while signed out.
AccountSession& requireSession(StateContainer& container);

using SessionTokenSource = std::function<std::optional<QString>()>;

// The token source of a window with no session: nobody's (a request goes out as nobody's) unless a
// test over a sign-in of its own sets that sign-in's.
struct WindowTokens
{
    SessionTokenSource source;
    // Every new source is news: two functions cannot be compared.
    bool operator==(const WindowTokens&) const { return false; }
};
extern const Provider<ValueNotifier<WindowTokens>> sessionTokensProvider;
// The window's account's token source, read at each call: its session's, else the one above. Read
// in a factory it is a dependency: the holder is rebuilt over the next account's.
SessionTokenSource sessionTokensOf(StateContainer& container);
// A token source that looks the window up at each call: the account signed in on it then (as
// sessionTokensOf), and nobody's once the window is gone. For clients that outlive a switch.
SessionTokenSource windowTokensAtCall(StateContainer& container);

} // namespace tolvik
