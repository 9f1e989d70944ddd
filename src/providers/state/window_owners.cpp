#include "providers/state/window_owners.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<AccountSessionNotifier> accountSessionProvider{
    "accountSessionProvider",
    [](StateContainer& container) { return std::make_unique<AccountSessionNotifier>(container.session()); }};

} // namespace tolvik
