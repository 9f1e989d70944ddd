#include "core/startup/copilot_activation.h"

namespace tolvik {

CopilotActivation& CopilotActivation::instance()
{
    static CopilotActivation activation;
    return activation;
}

QKeySequence CopilotActivation::hotKey()
{
    return QKeySequence(Qt::META | Qt::CTRL | Qt::Key_C);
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
