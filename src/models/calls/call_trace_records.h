#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

enum class TraceLevel { info, warn, error };
enum class TraceErrorCode { media, network, payload, permission, platform, refused, server, state, timeout, unknown };

QString traceLevelText(TraceLevel level);
QString traceErrorCodeText(TraceErrorCode code);
// The code of a wire name; "unknown" for a name that is none.
TraceErrorCode traceErrorCodeFromText(const QString& text);

// One line of the call diagnostics log.
struct CallTraceEntry
{
    QString channel; // the feature: "ring", "accept", "signal"...
    QString message;
    QString callId;
    Json fields = Json::object();
    QString step;
    TraceLevel level = TraceLevel::info;
    std::optional<TraceErrorCode> errorCode;
    QString errorMessage;
    double durationMs = 0;
    qint64 clientTs = 0; // ms since the epoch, stamped when traced
};

// What traceCall takes beside the feature and the message.
struct CallTraceOptions
{
    QString callId;
    QString step;
    TraceLevel level = TraceLevel::info;
    std::optional<TraceErrorCode> errorCode;
    QString errorMessage;
    double durationMs = 0;
    Json fields = Json::object();
};

} // namespace tolvik
