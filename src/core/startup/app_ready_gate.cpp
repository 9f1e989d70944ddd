#include "core/startup/app_ready_gate.h"

namespace tolvik {

AppReadyGate& AppReadyGate::instance()
{
    static AppReadyGate gate;
    return gate;
}

void AppReadyGate::markBootstrapComplete()
{
    if (_bootstrapComplete)
        return;
    _bootstrapComplete = true;
    Q_EMIT bootstrapCompleted();
}

} // namespace tolvik
