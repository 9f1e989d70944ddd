#pragma once

namespace tolvik {

class StateContainer;

// The window's main holders (teams, the own profile, the companion, the community feed), which the
// account's caches feed: made after a sign-in so each starts its loading (cache first).
void prefetchWindowHolders(StateContainer& state);

// Installs the window's upkeep hooks: those holders read again without waiting when the device
// comes back online, the AI usage of the window's account (its agent service's last 30 days),
// and the documents' unsent edits sent again and their live changes followed.
void installWindowUpkeepHooks(StateContainer& state);

} // namespace tolvik
