#include "app_bootstrap/startup_hooks.h"

#include "services/chat/outbox/optimistic_outbox.h"

namespace tolvik {

StartupHooks& StartupHooks::instance()
{
    static StartupHooks hooks = [] {
        StartupHooks builtIn;
        builtIn.deleteExpiredOutbox = [] { return OptimisticOutbox::deleteExpired(); };
        return builtIn;
    }();
    return hooks;
}

void StartupHooks::resetForTesting()
{
    instance() = StartupHooks{};
}

} // namespace tolvik
