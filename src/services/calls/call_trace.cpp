#include "services/calls/call_trace.h"

#include "utils/async/next_turn_call.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QObject>

#include <utility>

namespace tolvik {

namespace {

// The first event with a call id carries the count of lost events.
int callTraceDropCarrier(const QList<Json>& batch)
{
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const auto it = batch[i].find("call_id");
        if (it != batch[i].end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return int(i);
    }
    return -1;
}

CallTrace& callTraceProcessLog()
{
    static CallTrace trace;
    return trace;
}

} // namespace

CallTrace& CallTrace::instance()
{
    return callTraceProcessLog();
}

CallTrace::CallTrace(DurableTraceQueueOptions options)
    : _queue(QStringLiteral("CALL_TRACES_ENABLED"), QStringLiteral("/api/v1/calls/trace"),
             QStringLiteral("call_trace_queue"), callTraceDropCarrier, std::move(options))
    , _context(std::make_unique<QObject>())
    , _queueLater(std::make_unique<NextTurnCall>(_context.get(), [this] { queueTraced(); }))
{
}

CallTrace::~CallTrace() = default;

void CallTrace::queueTraced()
{
    std::vector<CallTraceEntry> traced = std::exchange(_unqueued, {});
    for (const CallTraceEntry& entry : traced)
        _queue.add(eventOf(entry, entry.clientTs));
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

Json CallTrace::eventOf(const CallTraceEntry& entry, qint64 clientTs)
{
    Json event = Json::object();
    event["feature"] = entry.channel.toStdString();
    event["message"] = entry.message.toStdString();
    if (!entry.callId.isEmpty())
        event["call_id"] = entry.callId.toStdString();
    if (!entry.step.isEmpty())
        event["step"] = entry.step.toStdString();
    if (entry.level != TraceLevel::info)
        event["level"] = traceLevelText(entry.level).toStdString();
    if (entry.errorCode)
        event["error_code"] = traceErrorCodeText(*entry.errorCode).toStdString();
    if (!entry.errorMessage.isEmpty())
        event["error_message"] = entry.errorMessage.left(kErrorMessageChars).toStdString();
    event["client_ts"] = clientTs;
    event["duration_ms"] = entry.durationMs;
    Json fields = Json::object();
    if (entry.fields.is_object()) {
        for (const auto& [key, value] : entry.fields.items()) {
            if (!value.is_null())
                fields[key] = value;
        }
    }
    event["fields"] = std::move(fields);
    return event;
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

void CallTrace::trace(const QString& feature, const QString& message, CallTraceOptions options)
{
    CallTraceEntry entry;
    entry.channel = feature;
    entry.message = message;
    entry.callId = std::move(options.callId);
    entry.step = std::move(options.step);
    entry.level = options.level;
    entry.errorCode = options.errorCode;
    entry.errorMessage = std::move(options.errorMessage);
    entry.durationMs = options.durationMs;
    entry.fields = std::move(options.fields);
    record(std::move(entry));
}

void CallTrace::flush(bool immediate)
{
    ++_flushes;
    queueTraced();
    _queue.flush(immediate);
}

void CallTrace::bindUser(const QString& userId)
{
    // What was traced so far belongs to the user bound while it happened.
    queueTraced();
    _queue.bindUser(userId);
}

void CallTrace::clearForUser()
{
    _unqueued.clear();
    _queue.clearForUser();
}

void CallTrace::record(CallTraceEntry entry)
{
    // A diagnostics line must never fail the step it describes.
    try {
        entry.errorMessage.truncate(kErrorMessageChars);
        qCDebug(logCategory("calls.trace")).noquote()
            << entry.channel << ": " << entry.message << entry.callId << entry.step << traceLevelText(entry.level)
            << (entry.errorCode ? traceErrorCodeText(*entry.errorCode) : QString());
        // Nothing goes out before an account is bound: the batch is that user's.
        entry.clientTs = Clock::instance().now().millis();
        if (_queue.userId() && _queue.enabled()) {
            _unqueued.push_back(entry);
            _queueLater->request();
        }
        _entries.push_back(std::move(entry));
        while (_entries.size() > kKeptEntries)
            _entries.pop_front();
    } catch (const std::exception&) {
        logCaughtFailure(logCategory("calls.trace"), "tracing a call step");
    }
}

void traceCall(const QString& feature, const QString& message, CallTraceOptions options)
{
    callTraceProcessLog().trace(feature, message, std::move(options));
}

void flushCallTrace(bool immediate)
{
    callTraceProcessLog().flush(immediate);
}

} // namespace tolvik
