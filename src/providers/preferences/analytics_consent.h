#pragma once

#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/computed.h"

namespace tolvik {

class PostHogService;
class StateContainer;

// Whether the window's signed-in user allows analytics: their synced
// "analytics.share" (see sharesAnalytics); false while nobody is signed in,
// since the synced store forgets its user at sign-out.
inline const Computed<bool> analyticsSharingAllowedProvider{
    "analyticsSharingAllowedProvider", [](Watch& w) { return sharesAnalytics(w.watch(syncedPreferencesProvider)); }};

// Copies analyticsSharingAllowedProvider into the process analytics' sharing
// flag, now and on every change, for as long as `state` lives.
void followAnalyticsConsent(StateContainer& state, PostHogService& service);

} // namespace tolvik
