#pragma once

#include "providers/auth/auth_notifier.h"
#include "providers/state/provider.h"

#include <memory>

namespace tolvik::test {

// The window's sign-in state over a test's own stores, with no profile fetch
// (unless `fetchProfile` is given) and no personal-team call, for screens and
// controls that read `authProvider`.
inline ProviderOverride authProviderOverTestStores(std::shared_ptr<SupabaseAuthService> service,
                                                   SecureLocalStorage& storage, SessionManager& sessions,
                                                   AccountSlots& slots, Preferences& prefs,
                                                   AuthNotifier::ProfileFetcher fetchProfile = {})
{
    return authProvider.overrideWith([service, &storage, &sessions, &slots, &prefs, fetchProfile](StateContainer&) {
        AuthNotifier::Options auth;
        auth.auth = service;
        auth.storage = &storage;
        auth.sessions = &sessions;
        auth.slots = &slots;
        auth.prefs = &prefs;
        auth.fetchProfile = fetchProfile ? fetchProfile
                                         : [](QString) -> QCoro::Task<std::optional<User>> { co_return std::nullopt; };
        auth.ensurePersonalTeam = [] {};
        return std::make_unique<AuthNotifier>(std::move(auth));
    });
}

} // namespace tolvik::test
