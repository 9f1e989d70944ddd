#include "models/calls/call_trace_records.h"

namespace tolvik {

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
    case TraceErrorCode::media: return QStringLiteral("media");
    case TraceErrorCode::network: return QStringLiteral("network");
    case TraceErrorCode::payload: return QStringLiteral("payload");
    case TraceErrorCode::permission: return QStringLiteral("permission");
    case TraceErrorCode::platform: return QStringLiteral("platform");
    case TraceErrorCode::refused: return QStringLiteral("refused");
    case TraceErrorCode::server: return QStringLiteral("server");
    case TraceErrorCode::state: return QStringLiteral("state");
    case TraceErrorCode::timeout: return QStringLiteral("timeout");
    case TraceErrorCode::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

TraceErrorCode traceErrorCodeFromText(const QString& text)
{
    for (TraceErrorCode code : {TraceErrorCode::media, TraceErrorCode::network, TraceErrorCode::payload,
                                TraceErrorCode::permission, TraceErrorCode::platform, TraceErrorCode::refused,
                                TraceErrorCode::server, TraceErrorCode::state, TraceErrorCode::timeout}) {
        if (traceErrorCodeText(code) == text)
            return code;
    }
    return TraceErrorCode::unknown;
}

} // namespace tolvik
