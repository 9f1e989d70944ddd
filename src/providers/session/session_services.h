#pragma once

// The signed-in account's small services (HTTP clients over its token, a per-user cache in the
// preferences): made on first use, one per session, and destroyed with it, so none outlives the
// account or is shared with the next one.
//
//     ProcessService& service = sessionService<ProcessService>(session, [](AccountSession& s) {
//         return std::make_unique<ProcessService>(nullptr, preferencesOf(s));
//     });

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/state_notifier.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"

#include <memory>
#include <utility>

namespace tolvik {

// The window's account's S, or nullptr while signed out. Read in a factory it is a dependency:
// the holder is rebuilt over the next account's.
template <typename S, typename Make>
S* sessionServiceOf(StateContainer& container, Make&& make)
{
    AccountSession* session = sessionOf(container);
    return session ? &sessionService<S>(*session, std::forward<Make>(make)) : nullptr;
}

// A holder of the window's account's S for holders that cannot do without one: the session's, or
// while signed out one of its own, made by the same `make` with no session, whose calls go out
// without a token. Rebuilt over the next account's like any reader of the session.
template <typename S>
class AccountServiceNotifier final : public StateNotifier<S*>
{
public:
    explicit AccountServiceNotifier(S* service) : StateNotifier<S*>(service) {}
    explicit AccountServiceNotifier(std::unique_ptr<S> signedOut)
        : StateNotifier<S*>(signedOut.get()), _signedOut(std::move(signedOut))
    {
    }
    using StateNotifier<S*>::setState;

private:
    std::unique_ptr<S> _signedOut;
};

// The factory of such a holder: `ofSession(AccountSession&)` answers the session's S (an S&),
// `signedOut()` a std::unique_ptr<S>.
template <typename S, typename OfSession, typename SignedOut>
std::unique_ptr<AccountServiceNotifier<S>> accountServiceHolder(StateContainer& container, OfSession ofSession,
                                                                SignedOut signedOut)
{
    if (AccountSession* session = sessionOf(container))
        return std::make_unique<AccountServiceNotifier<S>>(&ofSession(*session));
    return std::make_unique<AccountServiceNotifier<S>>(signedOut());
}

// The same with one maker, `make(AccountSession*)` (null: signed out) answering a std::unique_ptr<S>.
template <typename S, typename Make>
std::unique_ptr<AccountServiceNotifier<S>> accountServiceHolder(StateContainer& container, Make make)
{
    return accountServiceHolder<S>(
        container,
        [&make](AccountSession& session) -> S& {
            return sessionService<S>(session, [&make](AccountSession& owner) { return make(&owner); });
        },
        [&make] { return make(nullptr); });
}

} // namespace tolvik
