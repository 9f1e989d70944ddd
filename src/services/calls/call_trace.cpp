#include "services/calls/call_trace.h"
#include "utils/async/alive_token.h"
#include <QUrl>
#include "utils/async/with_timeout.h"
#include "core/config/app_constants.h"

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
             QStringLiteral("call_trace_queue"), callTraceDropCarrier, withContext(std::move(options), this))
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

void CallTrace::setAccountTokens(std::optional<QString> userId, DurableTraceQueue::TokenSource tokens)
{
    _queue.setAccountTokens(std::move(userId), std::move(tokens));
}

void CallTrace::clearForUser()
{
    _unqueued.clear();
    _queue.clearForUser();
}

DurableTraceQueueOptions CallTrace::withContext(DurableTraceQueueOptions options, CallTrace* trace)
{
    if (!options.batchContext)
        options.batchContext = [trace] { return trace->batchContext(); };
    return options;
}

namespace {

// Scheme, host and port, the default port filled in.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return a.isValid() && b.isValid() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

} // namespace

void CallTrace::configure(std::optional<QString> ackToken, std::optional<QString> baseUrl)
{
    _label = QString::fromLatin1(DurableTraceQueue::kClientKind) + QStringLiteral("_bg");
    _ackToken = std::move(ackToken);
    _baseUrl.reset();
    if (!baseUrl || baseUrl->isEmpty())
        return;
    // The batch goes with the account's bearer: never to a host other than the configured backend's.
    if (sameOrigin(QUrl(*baseUrl), QUrl(AppConstants::backendUrl()))) {
        _baseUrl = std::move(baseUrl);
    } else if (!_foreignBaseTraced) {
        _foreignBaseTraced = true;
        CallTraceOptions options;
        options.level = TraceLevel::warn;
        options.errorCode = TraceErrorCode::refused;
        trace(QStringLiteral("signal"), QStringLiteral("trace address is not the configured backend: using the backend"),
              std::move(options));
    }
}

void CallTrace::setDeviceIdSource(std::function<QCoro::Task<std::optional<QString>>()> source)
{
    _deviceIdSource = std::move(source);
}

QCoro::Task<DurableTraceBatchContext> CallTrace::batchContext()
{
    DurableTraceBatchContext context;
    context.source = _label;
    context.ackToken = _ackToken;
    context.baseUrl = _baseUrl;
    if (!_deviceId && _deviceIdSource) {
        std::optional<QString> id;
        const AliveGuard alive(_context.get());
        try {
            QCoro::Task<std::optional<QString>> asked = withTimeout(_deviceIdSource(), kDeviceIdWaitMs);
            id = co_await std::move(asked);
        } catch (const std::exception&) {
            id.reset(); // unknown this time; asked again before the next post
        }
        if (!alive) {
            context.deviceId = id;
            co_return context;
        }
        if (id && !id->isEmpty())
            _deviceId = std::move(id);
    }
    context.deviceId = _deviceId;
    co_return context;
}

void CallTrace::record(CallTraceEntry entry)
{
    // A diagnostics line must never fail the step it describes.
    try {
        entry.errorMessage.truncate(kErrorMessageChars);
        if (_breadcrumbs.setKey) {
            if (!entry.callId.isEmpty())
                _breadcrumbs.setKey(QStringLiteral("call.id"), entry.callId);
            if (!entry.step.isEmpty())
                _breadcrumbs.setKey(QStringLiteral("call.step"), entry.step);
            _breadcrumbs.setKey(QStringLiteral("call.feature"), entry.channel);
        }
        if (_breadcrumbs.log)
            _breadcrumbs.log(entry.channel + QStringLiteral(": ") + entry.message);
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
