#pragma once

#include "models/calls/call_trace_records.h"

#include <QString>

namespace tolvik {

// What a call page or ring tells the process's call diagnostics log (traceCall).
void traceCallStep(const QString& feature, const QString& message, CallTraceOptions options = {});
// Sends the call diagnostics on (flushCallTrace).
void flushCallSteps(bool immediate = false);

} // namespace tolvik
