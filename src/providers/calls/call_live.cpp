#include "providers/calls/call_live.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_trace.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <exception>
#include <stdexcept>
#include <memory>
#include <utility>

namespace tolvik {

QString callCaptionsTopic(const QString& callId)
{
    return QStringLiteral("calls:") + callId + QStringLiteral(":captions");
}

CallLiveState CallLiveState::copyWith(std::optional<CallCaptions> newCaptions,
                                      std::optional<LiveListeningState> newListening, std::optional<bool> newToggling,
                                      std::optional<QString> newFailure) const
{
    CallLiveState next;
    next.captions = newCaptions ? *newCaptions : captions;
    next.listening = newListening ? *newListening : listening;
    next.toggling = newToggling.value_or(toggling);
    next.failure = std::move(newFailure);
    return next;
}

namespace {

LiveListeningState callLiveOff()
{
    return LiveListeningState{.paused = false, .off = true, .unavailable = false, .pausedBy = {}, .since = {}};
}

} // namespace

CallLiveNotifier::CallLiveNotifier(QString key, Clock& clock, Scheduler& scheduler, Deps deps)
    : StateNotifier<CallLiveState>(CallLiveState{})
    , _key(std::move(key))
    , _clock(clock)
    , _scheduler(scheduler)
    , _deps(std::move(deps))
    , _captionsShown(_deps.captionsShown)
{
}

CallLiveNotifier::~CallLiveNotifier()
{
    _alive.invalidate();
    _failureTimer.cancel();
    unfollow();
}

void CallLiveNotifier::onDispose()
{
    _ended = true;
    _alive.invalidate();
    _failureTimer.cancel();
    unfollow();
}

bool CallLiveNotifier::wanted() const
{
    return _present && _onScreen && _captionsShown && !_revoked && heldState().listening.isListening();
}

void CallLiveNotifier::sync()
{
    if (_ended)
        return;
    const bool want = wanted();
    if (want && !following()) {
        follow();
    } else if (!want && following()) {
        unfollow();
        takeCaptions(CallCaptions::empty());
    }
}

void CallLiveNotifier::follow()
{
    const CallCaptionsTransport* transport = _deps.transport.get();
    if (!transport)
        return;
    const QString topic = callCaptionsTopic(_key);
    const AliveGuard alive = _alive.guard();
    if (transport->listen) {
        _cancels.push_back(transport->listen(topic, [this, alive](const QString& type, const QString&, const Json& data) {
            if (alive)
                onEvent(type, data);
        }));
    }
    if (transport->onDenied) {
        _cancels.push_back(transport->onDenied(topic, [this, alive](GatewayRefusal refusal) {
            if (alive)
                onRefused(refusal);
        }));
    }
    if (transport->onReconnect) {
        _cancels.push_back(transport->onReconnect([this, alive] {
            if (alive)
                spawn(catchUp(), "call captions catch up after a reconnect");
        }));
    }
    // Following needs at least one registration to end; a transport without any gives none.
    if (_cancels.empty())
        _cancels.push_back([] {});
    spawn(catchUp(), "call captions catch up");
}

void CallLiveNotifier::unfollow()
{
    std::vector<std::function<void()>> cancels;
    cancels.swap(_cancels);
    for (const std::function<void()>& cancel : cancels) {
        if (cancel)
            cancel();
    }
}

void CallLiveNotifier::takeCaptions(const CallCaptions& captions)
{
    if (_ended || captions == heldState().captions)
        return;
    const CallLiveState& now = heldState();
    setState(now.copyWith(captions, std::nullopt, std::nullopt, now.failure));
}

void CallLiveNotifier::onRefused(GatewayRefusal refusal)
{
    if (_ended || refusal == GatewayRefusal::busy)
        return;
    if (refusal == GatewayRefusal::revoked)
        _revoked = true;
    unfollow();
    takeCaptions(CallCaptions::empty());
}

void CallLiveNotifier::onEvent(const QString& type, const Json& data)
{
    if (_ended || type != QLatin1String("calls.captions") || !data.is_object())
        return;
    const std::optional<QString> session = JsonRead::text(data, "session_id");
    const auto segments = data.find("segments");
    if (session != std::optional<QString>(_key) || segments == data.end() || !segments->is_array())
        return;
    QList<CallCaption> lines;
    for (const Json& segment : *segments) {
        if (!segment.is_object())
            continue;
        if (std::optional<CallCaption> line = CallCaption::fromEvent(segment))
            lines.append(std::move(*line));
    }
    takeCaptions(heldState().captions.applyLive(lines));
}

QCoro::Task<void> CallLiveNotifier::catchUp()
{
    if (!following())
        co_return;
    if (_reading) {
        _again = true;
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    _reading = true;
    try {
        do {
            _again = false;
            std::optional<QList<CallCaption>> rows;
            try {
                if (_deps.transport && _deps.transport->readCaptions)
                    rows = co_await _deps.transport->readCaptions(_key, kCatchUpTail);
            } catch (const std::exception& error) {
                if (!alive)
                    co_return;
                const QString text = QString::fromUtf8(error.what());
                if (_deps.traceReadFailure) {
                    _deps.traceReadFailure(_key, text);
                } else {
                    CallTraceOptions options;
                    options.callId = _key;
                    options.level = TraceLevel::warn;
                    options.errorCode = TraceErrorCode::network;
                    options.errorMessage = text;
                    traceCall(QStringLiteral("captions"), QStringLiteral("captions catch-up read failed"),
                              std::move(options));
                }
                rows.reset();
            }
            if (!alive)
                co_return;
            if (_ended || !following()) {
                _reading = false;
                co_return;
            }
            if (rows)
                takeCaptions(heldState().captions.applyCatchUp(*rows));
        } while (_again && following());
    } catch (...) {
        if (alive)
            _reading = false;
        throw;
    }
    _reading = false;
}

void CallLiveNotifier::setPresence(bool present, bool onScreen)
{
    if (present && !_present)
        _revoked = false;
    _present = present;
    _onScreen = onScreen;
    sync();
}

void CallLiveNotifier::setCaptionsShown(bool shown)
{
    _captionsShown = shown;
    sync();
}

void CallLiveNotifier::applySnapshot(const Json& snapshot)
{
    if (_ended || heldState().toggling)
        return;
    LiveListeningState listening = callLiveOff();
    if (JsonRead::text(snapshot, "source") == std::optional<QString>(QStringLiteral("livekit"))) {
        if (const Json* live = JsonRead::object(snapshot, "live"))
            listening = LiveListeningState::fromJson(*live);
    }
    if (!(listening == heldState().listening)) {
        const CallLiveState& now = heldState();
        setState(now.copyWith(std::nullopt, listening, std::nullopt, std::nullopt));
    }
    sync();
}

QCoro::Task<void> CallLiveNotifier::setListening(bool listening)
{
    if (_ended || heldState().toggling)
        co_return;
    const AliveGuard alive = _alive.guard();
    const LiveListeningState before = heldState().listening;
    _failureTimer.cancel();
    LiveListeningState shown;
    if (!listening) {
        shown.paused = true;
        shown.pausedBy = _deps.currentUser ? _deps.currentUser() : std::nullopt;
        shown.since = _clock.now();
    }
    setState(heldState().copyWith(std::nullopt, shown, true, std::nullopt));
    std::optional<LiveListeningState> answer;
    try {
        if (!_deps.send)
            throw std::runtime_error("no capture client");
        answer = co_await _deps.send(listening, _key);
    } catch (const std::exception&) {
        answer.reset();
    }
    if (!alive || _ended)
        co_return;
    if (answer) {
        setState(heldState().copyWith(std::nullopt, *answer, false, std::nullopt));
    } else {
        setState(heldState().copyWith(std::nullopt, before, false,
                                      listening ? QStringLiteral("Couldn't resume") : QStringLiteral("Couldn't pause")));
        _failureTimer = _scheduler.singleShot(kFailureMs, [this, alive] {
            if (!alive || _ended)
                return;
            const CallLiveState& now = heldState();
            setState(now.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        });
    }
    sync();
}

const Provider<CallCaptionsTransportHolder> callCaptionsTransportProvider{
    "callCaptionsTransportProvider", [](StateContainer& container) {
        auto transport = std::make_shared<CallCaptionsTransport>();
        if (AccountSession* session = sessionOf(container)) {
            ChatGateway* gateway = &session->gateway();
            transport->listen = [gateway](const QString& topic, CallCaptionsTransport::TopicHandler handler) {
                return gateway->listenTopic(topic, std::move(handler));
            };
            transport->onDenied = [gateway](const QString& topic, std::function<void(GatewayRefusal)> handler) {
                return gateway->onDenied(topic, std::move(handler));
            };
            transport->onReconnect = [gateway](std::function<void()> hook) {
                return gateway->onReconnect(std::move(hook));
            };
        }
        const SessionTokenSource tokens = sessionTokensOf(container);
        transport->readCaptions = [tokens](QString callId, int tail) -> QCoro::Task<std::optional<QList<CallCaption>>> {
            co_return co_await CallBackendClient(tokens).liveCaptions(std::move(callId), tail);
        };
        return std::make_unique<CallCaptionsTransportHolder>(std::move(transport));
    }};

} // namespace tolvik
