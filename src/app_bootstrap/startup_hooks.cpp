#include "app_bootstrap/startup_hooks.h"

namespace tolvik {

StartupHooks& StartupHooks::instance()
{
    static StartupHooks hooks;
    return hooks;
}

void StartupHooks::resetForTesting()
{
    instance() = StartupHooks{};
}

} // namespace tolvik
