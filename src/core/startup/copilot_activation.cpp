#include "core/startup/copilot_activation.h"

namespace tolvik {

CopilotActivation& CopilotActivation::instance()
{
    static CopilotActivation activation;
    return activation;
}

void CopilotActivation::resetForTesting()
{
    instance()._value = false;
}

void CopilotActivation::flip()
{
    _value = !_value;
    Q_EMIT changed(_value);
}

} // namespace tolvik

#include "moc_copilot_activation.cpp"
