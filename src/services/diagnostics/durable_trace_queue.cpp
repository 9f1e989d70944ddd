#include "services/diagnostics/durable_trace_queue.h"

#include "core/auth/jwt_claims.h"
#include "core/config/app_constants.h"
#include "platform/wire_platform.h"
#include "services/backend/failure_wording.h"
#include "services/http/http_transport.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/files/atomic_file.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace tolvik {
namespace durable_trace_queue_detail {

const QLoggingCategory& traceQueueLog()
{
    return logCategory("trace_queue");
}

bool traceQueueSwitchOff(const std::optional<QString>& value)
{
    if (!value)
        return false;
    const QString v = value->trimmed().toLower();
    return v == u"0" || v == u"false" || v == u"no" || v == u"off";
}

// {"dropped", "events"}; nothing when the bytes are not that.
std::optional<std::pair<qint64, QList<Json>>> traceQueueFileContents(const QByteArray& bytes)
{
    const std::optional<Json> parsed = parseJson(QByteArrayView(bytes));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    qint64 dropped = 0;
    if (const auto it = parsed->find("dropped"); it != parsed->end() && it->is_number_integer())
        dropped = std::max<qint64>(0, it->get<qint64>());
    QList<Json> events;
    if (const auto it = parsed->find("events"); it != parsed->end()) {
        if (!it->is_array())
            return std::nullopt;
        for (const Json& event : *it) {
            if (event.is_object())
                events.append(event);
        }
    }
    return std::make_pair(dropped, std::move(events));
}

// {"source", "platform", "events"} from the events as they were serialised
// when queued: the same bytes a dump of the whole body writes.
QByteArray traceQueueBatchBody(const QList<QByteArray>& events, const DurableTraceBatchContext& context)
{
    const QString source = context.source.isEmpty() ? QString::fromLatin1(DurableTraceQueue::kClientKind) : context.source;
    QByteArray body = toJsonBytes(Json{{"source", source.toStdString()}, {"platform", kWirePlatform},
                                       {"events", Json::array()}});
    // The empty list closes the body: "...[]}".
    body.chop(2);
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i > 0)
            body.append(',');
        body.append(events[i]);
    }
    body.append(']');
    // The optional keys follow the events, each only when it says something.
    for (const auto& [key, value] : {std::pair{"ack_token", &context.ackToken}, std::pair{"device_id", &context.deviceId}}) {
        if (value->has_value() && !(*value)->isEmpty()) {
            body.append(",\"");
            body.append(key);
            body.append("\":");
            body.append(toJsonBytes(Json((*value)->toStdString())));
        }
    }
    body.append('}');
    return body;
}

// Each event as the file writes it, made once when it is queued: a burst
// saves a full queue every turn.
QList<QByteArray> traceQueueEventBytes(const QList<Json>& events)
{
    QList<QByteArray> bytes;
    bytes.reserve(events.size());
    for (const Json& event : events)
        bytes.append(toJsonBytes(event));
    return bytes;
}

// {"dropped": n, "events": [...]} exactly as one dump of it writes.
QByteArray traceQueueFileBytes(qint64 dropped, const QList<QByteArray>& inFlight, const QList<QByteArray>& pending)
{
    qsizetype size = 32;
    for (const QList<QByteArray>* part : {&inFlight, &pending}) {
        for (const QByteArray& event : *part)
            size += event.size() + 1;
    }
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append("{\"dropped\":");
    bytes.append(QByteArray::number(dropped));
    bytes.append(",\"events\":[");
    bool first = true;
    for (const QList<QByteArray>* part : {&inFlight, &pending}) {
        for (const QByteArray& event : *part) {
            if (!first)
                bytes.append(',');
            first = false;
            bytes.append(event);
        }
    }
    bytes.append("]}");
    return bytes;
}

} // namespace durable_trace_queue_detail

DurableTraceQueue::DurableTraceQueue(QString switchName, QString path, QString directoryName,
                                     DropReportChooser chooser, DurableTraceQueueOptions options)
    : _switchName(std::move(switchName))
    , _path(std::move(path))
    , _directoryName(std::move(directoryName))
    , _chooser(std::move(chooser))
    , _options(std::move(options))
{
    if (!_chooser)
        _chooser = [](const QList<Json>& batch) { return batch.isEmpty() ? -1 : 0; };
    if (_options.rootFolder.isEmpty())
        _options.rootFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DurableTraceQueue::~DurableTraceQueue()
{
    _alive.invalidate();
    _timer.cancel();
    _rewrite.cancel();
}

bool DurableTraceQueue::enabled() const
{
    return !durable_trace_queue_detail::traceQueueSwitchOff(AppConstants::environmentValue(_switchName));
}

std::optional<QString> DurableTraceQueue::filePath() const
{
    if (!_userId)
        return std::nullopt;
    const std::optional<QString> name = userFolderName(*_userId);
    if (!name)
        return std::nullopt;
    return _options.rootFolder + QLatin1Char('/') + _directoryName + QStringLiteral("/trace_") + *name
        + QStringLiteral(".json");
}

void DurableTraceQueue::applyCap()
{
    while (_pending.size() > kMaxPending) {
        _pending.removeFirst();
        _pendingBytes.removeFirst();
        ++_dropped;
    }
}

void DurableTraceQueue::add(Json event)
{
    if (!enabled())
        return;
    _pendingBytes.append(toJsonBytes(event));
    _pending.append(std::move(event));
    applyCap();
    requestSave();
    if (_pending.size() >= kBatchSize)
        flush();
    else if (!_timer.isActive())
        armTimer(kSendDelayMs);
}

void DurableTraceQueue::armTimer(qint64 delayMs)
{
    _timer.cancel();
    const AliveGuard alive = _alive.guard();
    _timer = Scheduler::instance().singleShot(delayMs, [this, alive] {
        if (alive)
            flush();
    });
}

void DurableTraceQueue::flush(bool immediate)
{
    if (!enabled())
        return;
    _timer.cancel();
    if (immediate) {
        _backOffUntil.reset();
        _failures = 0;
    }
    if (_inFlight || _pending.isEmpty())
        return;
    if (_backOffUntil) {
        const qint64 left = _backOffUntil->millisSince(Clock::instance().now());
        if (left > 0) {
            armTimer(left);
            return;
        }
        _backOffUntil.reset();
    }
    const qsizetype count = std::min<qsizetype>(kBatchSize, _pending.size());
    // Moved out, not copied: a batch of events is a good many maps.
    QList<Json> batch;
    batch.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        batch.append(std::move(_pending[i]));
    _pending.remove(0, count);
    _inFlight = std::move(batch);
    _inFlightBytes = _pendingBytes.mid(0, count);
    _pendingBytes.remove(0, count);

    // The queued events stay as they were; only the copy sent carries the count.
    QList<QByteArray> sent = _inFlightBytes;
    qint64 reported = 0;
    const int chosen = _chooser(*_inFlight);
    if (_dropped >= 1 && chosen >= 0 && chosen < sent.size()) {
        Json carrier = _inFlight->at(chosen);
        if (!carrier.contains("fields") || !carrier["fields"].is_object())
            carrier["fields"] = Json::object();
        carrier["fields"]["trace_events_dropped"] = _dropped;
        sent[chosen] = toJsonBytes(carrier);
        reported = _dropped;
    }
    spawn(post(std::move(sent), reported, _generation), "posting trace events");
}

QCoro::Task<void> DurableTraceQueue::post(QList<QByteArray> events, qint64 reported, quint64 generation)
{
    const AliveGuard alive = _alive.guard();
    Outcome outcome = Outcome::retry;
    try {
        // Read before the wait: the tokens of the account bound now, and only for its own events.
        TokenSource tokens = _options.tokenSource;
        if (!tokens && _accountTokens && _tokensUserId && _tokensUserId == _userId)
            tokens = _accountTokens;
        std::optional<QString> token;
        if (tokens)
            token = co_await tokens();
        if (!alive)
            co_return;
        DurableTraceBatchContext context;
        if (_options.batchContext) {
            context = co_await _options.batchContext();
            if (!alive)
                co_return;
        }
        const bool acknowledged = context.ackToken && !context.ackToken->isEmpty();
        if (isUsableAccessToken(token) || acknowledged) {
            QString base = context.baseUrl && !context.baseUrl->isEmpty() ? *context.baseUrl : AppConstants::backendUrl();
            while (base.endsWith(QLatin1Char('/')))
                base.chop(1);
            HttpRequest request;
            request.method = "POST";
            request.url = QUrl(base + _path, QUrl::TolerantMode);
            // Without a session, a batch acknowledged by a push goes without a bearer.
            if (isUsableAccessToken(token))
                request.bearerToken = *token;
            QByteArray body = durable_trace_queue_detail::traceQueueBatchBody(events, context);
            request.setHeader("Content-Type", "application/json");
            request.timeoutMs = kPostTimeoutMs;
            request.body = std::move(body);
            HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
            const HttpResponse response = co_await transport.send(std::move(request));
            if (!alive)
                co_return;
            if (response.isSuccess())
                outcome = Outcome::accepted;
            else if (response.status == 400 || response.status == 413 || response.status == 422)
                outcome = Outcome::dropped;
        }
    } catch (...) {
        if (!alive)
            co_return;
        // Offline is the queue's ordinary weather: the batch waits for the next try.
        logCaughtFailure(durable_trace_queue_detail::traceQueueLog(), "posting trace events",
                         isConnectivityError(std::current_exception()) ? QtInfoMsg : QtWarningMsg);
    }
    settle(outcome, reported, generation);
}

void DurableTraceQueue::settle(Outcome outcome, qint64 reported, quint64 generation)
{
    // A user switch meanwhile: this batch belonged to the one before.
    if (generation != _generation)
        return;
    const QList<Json> batch = _inFlight.value_or(QList<Json>());
    _inFlight.reset();
    const QList<QByteArray> batchBytes = std::exchange(_inFlightBytes, {});
    switch (outcome) {
    case Outcome::accepted:
        _dropped = std::max<qint64>(0, _dropped - reported);
        _failures = 0;
        break;
    case Outcome::dropped:
        _dropped += batch.size();
        _failures = 0;
        break;
    case Outcome::retry: {
        _pending = batch + _pending;
        _pendingBytes = batchBytes + _pendingBytes;
        applyCap();
        _failures = std::min(_failures + 1, 6);
        const qint64 backOff = std::min<qint64>(kMaxBackOffMs, qint64(1000) << _failures);
        _backOffUntil = Clock::instance().now().plusMillis(backOff);
        break;
    }
    }
    requestSave();
    if (!_pending.isEmpty()) {
        const qint64 delay = _backOffUntil ? std::max<qint64>(0, _backOffUntil->millisSince(Clock::instance().now()))
                                           : kSendDelayMs;
        armTimer(delay);
    }
}

void DurableTraceQueue::requestSave()
{
    _saveWanted = true;
    if (!_saving)
        spawn(runSaves(), "saving trace events");
}

QCoro::Task<void> DurableTraceQueue::runSaves()
{
    const AliveGuard alive = _alive.guard();
    _saving = true;
    // Let a burst of changes in this turn end in one write.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    while (alive && _saveWanted) {
        _saveWanted = false;
        const std::optional<QString> path = filePath();
        if (!path)
            continue;
        const QByteArray bytes = durable_trace_queue_detail::traceQueueFileBytes(_dropped, _inFlightBytes, _pendingBytes);
        const bool written = co_await AtomicFile::writeAsync(*path, bytes, 0600);
        if (!alive)
            co_return;
        _unsaved = !written;
        if (!written) {
            logWarning("trace_queue", QStringLiteral("could not save trace events"));
            // No signal comes when space returns: the whole queue is written again later.
            if (!_rewrite.isActive()) {
                _rewrite = Scheduler::instance().singleShot(kRewriteMs, [this, guard = _alive.guard()] {
                    if (guard && _unsaved)
                        requestSave();
                });
            }
        }
        // Cleared while this write was under way: the file goes after all.
        if (_clearedPath == *path) {
            QFile::remove(*path);
            _clearedPath.reset();
        }
    }
    if (!alive)
        co_return;
    _saving = false;
    for (Completer<void>& waiter : std::exchange(_saveWaiters, {}))
        waiter.complete();
}

QCoro::Task<void> DurableTraceQueue::settled()
{
    if (!_saving && !_saveWanted)
        co_return;
    Completer<void> waiter;
    _saveWaiters.push_back(waiter);
    co_await waiter.task();
}

void DurableTraceQueue::resetState()
{
    _timer.cancel();
    ++_generation;
    _pending.clear();
    _inFlight.reset();
    _pendingBytes.clear();
    _inFlightBytes.clear();
    _dropped = 0;
    _failures = 0;
    _backOffUntil.reset();
}

void DurableTraceQueue::bindUser(const QString& userId)
{
    if (!enabled() || _userId == userId)
        return;
    // Events added while nobody was bound stay queued for this user.
    if (_userId)
        resetState();
    else
        _timer.cancel();
    _userId = userId;
    _clearedPath.reset();
    if (const std::optional<QString> path = filePath()) {
        // Writes killed half-way leave their temporary files; nothing else removes them.
        AtomicFile::removeLeftovers(*path);
        const auto contents = [](const QByteArray& bytes) {
            return durable_trace_queue_detail::traceQueueFileContents(bytes).has_value();
        };
        if (const std::optional<QByteArray> bytes = AtomicFile::read(*path, contents)) {
            const auto stored = durable_trace_queue_detail::traceQueueFileContents(*bytes);
            _pending = stored->second + _pending;
            _pendingBytes = durable_trace_queue_detail::traceQueueEventBytes(stored->second) + _pendingBytes;
            _dropped += stored->first;
            applyCap();
        }
    }
    if (!_pending.isEmpty())
        armTimer(kSendDelayMs);
}

void DurableTraceQueue::setAccountTokens(std::optional<QString> userId, TokenSource tokens)
{
    _tokensUserId = tokens ? std::move(userId) : std::nullopt;
    _accountTokens = _tokensUserId ? std::move(tokens) : TokenSource();
}

void DurableTraceQueue::clearForUser()
{
    const std::optional<QString> path = filePath();
    resetState();
    _userId.reset();
    _saveWanted = false;
    if (path) {
        QFile::remove(*path);
        if (_saving)
            _clearedPath = *path;
    }
}

} // namespace tolvik
