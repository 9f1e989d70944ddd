#include "services/calls/call_trace.h"

#include "utils/logging/logging.h"

namespace tolvik {

CallTrace& CallTrace::instance()
{
    static CallTrace trace;
    return trace;
}

void CallTrace::trace(const QString& channel, const QString& message, const QString& callId, Json fields)
{
    qCDebug(logCategory("calls.trace")).noquote()
        << channel << message << callId << toJsonString(fields);
    _entries.push_back({channel, message, callId, std::move(fields)});
    while (_entries.size() > kKeptEntries)
        _entries.pop_front();
}

} // namespace tolvik
