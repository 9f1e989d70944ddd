#include "providers/calls/call_steps.h"

#include "services/calls/call_trace.h"

#include <utility>

namespace tolvik {

void traceCallStep(const QString& feature, const QString& message, CallTraceOptions options)
{
    traceCall(feature, message, std::move(options));
}

void flushCallSteps(bool immediate)
{
    flushCallTrace(immediate);
}

} // namespace tolvik
