#include "services/calls/call_trace.h"

#include "utils/logging/logging.h"

namespace tolvik {

CallTrace& CallTrace::instance()
{
    static CallTrace trace;
    return trace;
}

QString traceLevelText(TraceLevel level)
{
    switch (level) {
    case TraceLevel::info: return QStringLiteral("info");
    case TraceLevel::warn: return QStringLiteral("warn");
    case TraceLevel::error: return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

QString traceErrorCodeText(TraceErrorCode code)
{
    switch (code) {
    case TraceErrorCode::state: return QStringLiteral("state");
    case TraceErrorCode::timeout: return QStringLiteral("timeout");
    case TraceErrorCode::server: return QStringLiteral("server");
    case TraceErrorCode::refused: return QStringLiteral("refused");
    case TraceErrorCode::unknown: return QStringLiteral("unknown");
    case TraceErrorCode::network: return QStringLiteral("network");
    case TraceErrorCode::payload: return QStringLiteral("payload");
    }
    return QStringLiteral("unknown");
}

void CallTrace::trace(const QString& channel, const QString& message, const QString& callId, Json fields)
{
    CallTraceEntry entry;
    entry.channel = channel;
    entry.message = message;
    entry.callId = callId;
    entry.fields = std::move(fields);
    record(std::move(entry));
}

void CallTrace::flush()
{
    ++_flushes;
    if (_uploader)
        _uploader(_entries);
}

void CallTrace::record(CallTraceEntry entry)
{
    entry.errorMessage.truncate(200);
    qCDebug(logCategory("calls.trace")).noquote()
        << entry.channel << entry.message << entry.callId << entry.step << traceLevelText(entry.level)
        << (entry.errorCode ? traceErrorCodeText(*entry.errorCode) : QString()) << toJsonString(entry.fields);
    _entries.push_back(std::move(entry));
    while (_entries.size() > kKeptEntries)
        _entries.pop_front();
}

} // namespace tolvik
