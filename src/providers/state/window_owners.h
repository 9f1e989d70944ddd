#pragma once

// What a window's root container is handed besides its holders: the process context and the
// host of the signed-in account's session.
//
//     StateContainer state(WindowOwners{&process, &sessions}, window);
//     AccountSession* session = state.read(accountSessionProvider).state();   // a recorded read
//
// A holder whose factory reads accountSessionProvider is disposed when the account changes (the
// root invalidates the provider on SessionHost::sessionChanged) and rebuilt over the new session
// on its next read, so no holder keeps a former account's data.

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

namespace tolvik {

class AccountSession;
class SessionHost;
struct ProcessContext;

struct WindowOwners
{
    ProcessContext* process = nullptr;
    SessionHost* sessions = nullptr;
};

// The window's current account session; nullptr while signed out. Only the root sets it.
class AccountSessionNotifier final : public StateNotifier<AccountSession*>
{
public:
    explicit AccountSessionNotifier(AccountSession* session) : StateNotifier(session) {}
};

extern const Provider<AccountSessionNotifier> accountSessionProvider;

} // namespace tolvik
