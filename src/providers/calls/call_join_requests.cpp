#include "providers/calls/call_join_requests.h"

#include "services/calls/call_people_client.h"
#include "services/calls/call_trace.h"
#include "services/gateway/chat_inbox_router.h"
#include "utils/json/json_read.h"

#include <exception>
#include <stdexcept>

namespace tolvik {

CallJoinRequests::CallJoinRequests(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {}

CallJoinRequests::~CallJoinRequests()
{
    _alive.invalidate();
    _follower.reset();
}

void CallJoinRequests::setFollowing(const QString& key, bool follow, JoinRequestSource source)
{
    if (_disposed)
        return;
    const std::optional<QString> wanted = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    if (wanted != _key || source != _source) {
        unfollow();
        _key = wanted;
        _source = source;
        forget();
    }
    if (!follow || !_key) {
        unfollow();
        return;
    }
    if (_follower)
        return;
    const quint64 generation = _generation;
    setLoading(true);
    const QString followed = *_key;
    ChatInboxRouter* router = _options.router;
    GatewayCatchUp<Json>::EventSource events;
    if (router) {
        events = [router, followed](std::function<void(Json)> sink) {
            return listenToInboxStream(*router, &ChatInboxRouter::callKnocks, [sink, followed](const InboxEvent& event) {
                if (JsonRead::text(event.data, "call_id") == followed)
                    sink(event.data);
            });
        };
    }
    const AliveGuard alive = _alive.guard();
    GatewayCatchUp<Json>::Options followOptions;
    followOptions.onConnect = _options.onConnect;
    // Plain lambdas handing out coroutines that take their values: nothing they hold can dangle.
    _follower = std::make_unique<GatewayCatchUp<Json>>(
        [this, alive, generation](Json data) { return applyGuarded(this, alive, std::move(data), generation); },
        [this, alive, generation] { return catchUpGuarded(this, alive, generation); }, std::move(events),
        std::move(followOptions));
}

QCoro::Task<void> CallJoinRequests::applyGuarded(CallJoinRequests* self, AliveGuard alive, Json data,
                                                 quint64 generation)
{
    if (alive.isAlive())
        self->apply(data, generation);
    co_return;
}

QCoro::Task<void> CallJoinRequests::catchUpGuarded(CallJoinRequests* self, AliveGuard alive,
                                                   quint64 generation)
{
    if (alive.isAlive())
        co_await self->catchUp(generation);
}

void CallJoinRequests::apply(const Json& data, quint64 generation)
{
    if (generation != _generation)
        return;
    const std::optional<QString> id = JsonRead::text(data, "request_id");
    if (!id || id->isEmpty())
        return;
    if (JsonRead::text(data, "status").value_or(QStringLiteral("pending")) != QLatin1String("pending")) {
        without(*id);
        return;
    }
    if (_answered.contains(*id))
        return;
    for (const PendingJoinRequest& shown : std::as_const(_requests)) {
        if (shown.id == *id)
            return;
    }
    PendingJoinRequest request;
    try {
        request = PendingJoinRequest::fromJson(data);
    } catch (const std::invalid_argument&) {
        return; // a knock with a mistyped field is not shown
    }
    request.id = *id;
    QList<PendingJoinRequest> next = _requests;
    next.append(std::move(request));
    show(std::move(next));
}

QCoro::Task<void> CallJoinRequests::catchUp(quint64 generation)
{
    const QString key = _key.value_or(QString());
    const JoinRequestSource source = _source;
    const AliveGuard alive = _alive.guard();
    std::optional<QList<PendingJoinRequest>> read;
    QString failure;
    try {
        read = co_await _options.client.pendingJoinRequests(key, source);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive.isAlive())
        co_return;
    if (generation == _generation) {
        if (read) {
            QList<PendingJoinRequest> kept;
            for (PendingJoinRequest& request : *read) {
                if (!_answered.contains(request.id))
                    kept.append(std::move(request));
            }
            show(std::move(kept));
        } else {
            CallTraceOptions options;
            options.callId = key;
            options.level = TraceLevel::warn;
            options.errorMessage = failure;
            options.fields = Json{{"source", joinRequestSourceName(source).toStdString()}};
            traceCall(QStringLiteral("people"), QStringLiteral("knocks read failed, keeping the last ones shown"),
                      std::move(options));
        }
        if (!_disposed)
            setLoading(false);
    }
}

void CallJoinRequests::unfollow()
{
    ++_generation;
    if (!_disposed)
        setLoading(false);
    _follower.reset();
}

void CallJoinRequests::forget()
{
    _answered.clear();
    _inFlight.clear();
    _announced.clear();
    show({});
}

void CallJoinRequests::show(QList<PendingJoinRequest> next)
{
    if (_disposed)
        return;
    QSet<QString> nextIds;
    for (const PendingJoinRequest& request : next)
        nextIds.insert(request.id);
    const QList<PendingJoinRequest> before = _requests;
    const bool changed = next != _requests;
    if (changed)
        _requests = next;
    for (const PendingJoinRequest& request : before) {
        if (!nextIds.contains(request.id) && _options.gone)
            _options.gone(request.id);
    }
    if (changed)
        Q_EMIT requestsChanged(_requests);
    for (const PendingJoinRequest& request : next) {
        if (_announced.contains(request.id))
            continue;
        _announced.insert(request.id);
        if (_options.announce)
            _options.announce(request);
    }
}

void CallJoinRequests::without(const QString& id)
{
    QList<PendingJoinRequest> next;
    for (const PendingJoinRequest& request : std::as_const(_requests)) {
        if (request.id != id)
            next.append(request);
    }
    show(std::move(next));
}

void CallJoinRequests::setLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged(loading);
}

QCoro::Task<void> CallJoinRequests::admit(PendingJoinRequest request)
{
    co_await answer(std::move(request), true);
}

QCoro::Task<void> CallJoinRequests::deny(PendingJoinRequest request)
{
    co_await answer(std::move(request), false);
}

QCoro::Task<void> CallJoinRequests::answer(PendingJoinRequest request, bool approve)
{
    const QString id = request.id;
    if (_answered.contains(id) || _inFlight.contains(id))
        co_return;
    _inFlight.insert(id);
    const AliveGuard alive = _alive.guard();
    std::exception_ptr error;
    try {
        if (approve)
            co_await _options.client.approveJoinRequest(id, _source);
        else
            co_await _options.client.rejectJoinRequest(id, _source);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive.isAlive()) {
        if (error)
            std::rethrow_exception(error);
        co_return;
    }
    _inFlight.remove(id);
    if (error)
        std::rethrow_exception(error);
    if (!_disposed) {
        _answered.insert(id);
        without(id);
    }
}

void CallJoinRequests::stop()
{
    unfollow();
    _key.reset();
    forget();
}

void CallJoinRequests::dispose()
{
    if (_disposed)
        return;
    stop();
    _disposed = true;
}

} // namespace tolvik
