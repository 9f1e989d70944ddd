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
#include "utils/time/instant.h"

#include <QMetaObject>

#include <functional>
#include <memory>

class QObject;

namespace tolvik {

class Clock;
class Scheduler;
class ThemeController;
class WebEditorHosting;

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

// What a holder that must exist while nobody is signed in (the shell watches the chat state from
// its first frame) is built over: an account of nobody, never bound or started, whose database
// lives in memory and whose folders are throwaway ones, so it answers nothing and reaches no
// account's files or objects. One per window, made on first use; over the window's process
// context, or without one (a container made without owners) over the process's infrastructure.
class NoAccountNotifier final : public StateNotifier<AccountSession*>
{
public:
    explicit NoAccountNotifier(ProcessContext* process);
    ~NoAccountNotifier() override;

    struct Parts;

private:
    std::shared_ptr<Parts> _parts;
};

extern const Provider<NoAccountNotifier> noAccountProvider;

// The window's session, else its account of nobody. Read in a factory it follows the account
// like a read of the session.
AccountSession* sessionOrNoAccount(StateContainer& container);
// The window's process clock and scheduler (a test's fake clock under a test process).
Clock& windowClock(StateContainer& container);
Scheduler& windowScheduler(StateContainer& container);
// The clock and scheduler of the process the window was made with; nullptr for a container made
// without one (a gallery's), whose views then keep their fixed times.
Clock* windowProcessClock(const StateContainer& container);
Scheduler* windowProcessScheduler(const StateContainer& container);
// windowProcessClock's reading, else Instant().
Instant windowNow(const StateContainer& container);
// The process's theme and web editor host, as the window's process context holds them; nullptr
// without a process context or where it has none.
ThemeController* windowThemes(const StateContainer& container);
WebEditorHosting* windowWebEditors(const StateContainer& container);
// Calls `changed` whenever the window's session host begins or ends a session, while `context`
// lives (before the window's holders are rebuilt for the next account); an empty connection for a
// container made without a session host.
QMetaObject::Connection onWindowSessionChanged(StateContainer& container, QObject* context,
                                               std::function<void()> changed);

} // namespace tolvik
