#include "app_bootstrap/startup_hooks.h"

#include "providers/chat/chat_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/outbox/optimistic_outbox.h"

namespace tolvik {

StartupHooks& StartupHooks::instance()
{
    static StartupHooks hooks = [] {
        StartupHooks builtIn;
        builtIn.deleteExpiredOutbox = [] { return OptimisticOutbox::deleteExpired(); };
        // The chat state boots from its cache and registers its sync domain before the first frame.
        builtIn.hydrateEarlyState = [](StateContainer& state) { state.read(chatProvider); };
        return builtIn;
    }();
    return hooks;
}

void StartupHooks::resetForTesting()
{
    instance() = StartupHooks{};
}

} // namespace tolvik
