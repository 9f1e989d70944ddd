#include "services/auth/protected_data_gate.h"


namespace tolvik {

ProtectedDataGate::ProtectedDataGate(Question ask) : _ask(std::move(ask)) {}

ProtectedDataGate& ProtectedDataGate::instance()
{
    static ProtectedDataGate gate;
    return gate;
}

void ProtectedDataGate::setQuestion(Question ask)
{
    _ask = std::move(ask);
}

bool ProtectedDataGate::isAvailable() const
{
    return !_ask || _ask();
}

QCoro::Task<void> ProtectedDataGate::untilAvailable()
{
    while (!isAvailable())
        co_await schedulerDelay(kPollMs);
}

} // namespace tolvik
