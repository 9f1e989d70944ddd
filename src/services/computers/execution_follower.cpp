#include "services/computers/execution_follower.h"

#include "models/common/record_json.h"
#include "services/gateway/chat_gateway.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QWebSocket>

#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(executionFollowerLog, "tolvik.computers.follower")

// The execution a message carries; none when it is not a valid record.
std::optional<TerminalExecution> followerExecution(const Json& data)
{
    const Json* execution = JsonRead::field(data, "execution");
    if (!execution)
        return std::nullopt;
    try {
        return TerminalExecution::fromJson(*execution);
    } catch (const RecordFormatError&) {
        logCaughtFailure(executionFollowerLog(), "reading a live execution record", QtInfoMsg);
        return std::nullopt;
    }
}

// A text member: absent (or null) gives the fallback; another type gives none.
std::optional<QString> followerTextOr(const Json& data, std::string_view key, const QString& fallback)
{
    const Json* value = JsonRead::field(data, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString followerReason(const Json& data, const char* fallback)
{
    const std::optional<QString> reason = JsonRead::text(data, "reason");
    return reason ? *reason : QString::fromUtf8(fallback);
}

} // namespace

ExecutionFollower::ExecutionFollower(QString executionId, TerminalSessionsApi api, LiveGateway gateway,
                                     ExecutionFollowerHooks hooks, std::optional<QString> cursor, QString viewerId,
                                     Scheduler& scheduler)
    : _executionId(std::move(executionId))
    , _api(std::move(api))
    , _gateway(std::move(gateway))
    , _hooks(std::move(hooks))
    , _viewerId(std::move(viewerId))
    , _scheduler(scheduler)
    , _topic(QStringLiteral("execution:") + _executionId + QStringLiteral(":live"))
    , _cursor(cursor ? *cursor : QStringLiteral("0-0"))
    , _replayIfGone(cursor.has_value())
{
    const AliveGuard alive = _alive.guard();
    _offClose = _gateway.onClose([this, alive] {
        if (alive)
            onGatewayClosed();
    });
    _offDenied = _gateway.onDenied(_topic, [this, alive](GatewayRefusal refusal) {
        if (alive)
            onRefusal(refusal);
    });
    subscribe();
}

ExecutionFollower::~ExecutionFollower()
{
    stop();
    _alive.invalidate();
}

void ExecutionFollower::stop()
{
    if (_stopped)
        return;
    _stopped = true;
    _rejoin.cancel();
    _switchTimer.cancel();
    if (LiveGateway::Remover off = std::exchange(_offClose, {}))
        off();
    if (LiveGateway::Remover off = std::exchange(_offDenied, {}))
        off();
    closeLocal();
    unsubscribe();
}

void ExecutionFollower::subscribe()
{
    if (_stopped || _subscription)
        return;
    const AliveGuard alive = _alive.guard();
    _subscription = _gateway.listen(
        _topic,
        [this, alive](const GatewayMessage& message) {
            if (alive)
                onMessage(message);
        },
        [this, alive] { return alive ? joinParams() : Json::object(); });
}

void ExecutionFollower::unsubscribe()
{
    if (LiveGateway::Remover leave = std::exchange(_subscription, {}))
        leave();
}

std::optional<bool> ExecutionFollower::presenceValue(const std::function<bool()>& fn) const
{
    return fn ? std::optional<bool>(fn()) : std::nullopt;
}

Json ExecutionFollower::joinParams()
{
    // Asked for once per subscription the gateway sends, the re-sent one after a reconnect too:
    // each is a connect attempt.
    ++_connectAttempts;
    Json params{{"from_id", _cursor.toStdString()}};
    if (_replayIfGone)
        params["replay_if_gone"] = true;
    params["viewer_id"] = _viewerId.toStdString();
    if (const std::optional<QString> device = _hooks.deviceId ? _hooks.deviceId() : std::nullopt)
        params["device_id"] = device->toStdString();
    params["platform"] = TerminalSessionsApi::kWirePlatform;
    const std::pair presence{presenceValue(_hooks.attending), presenceValue(_hooks.seen)};
    if (presence.second)
        params["seen"] = *presence.second;
    if (presence.first)
        params["attending"] = *presence.first;
    _lastPresence = presence;
    return params;
}

void ExecutionFollower::onMessage(const GatewayMessage& message)
{
    if (_stopped)
        return;
    const Json& data = message.data;
    const std::optional<QString> type = JsonRead::text(data, "type");
    if (!type)
        return;
    if (*type == QLatin1String("attached")) {
        onAttachedMessage(data);
    } else if (*type == QLatin1String("frame")) {
        const std::optional<QString> id = followerTextOr(data, "id", QString());
        const std::optional<QString> kind = followerTextOr(data, "kind", QStringLiteral("stdout"));
        const std::optional<QString> payload = followerTextOr(data, "data", QString());
        if (!id || !kind || !payload)
            return;
        if (!_attached) {
            // Before this join's "attached" a frame is an earlier join's of the topic still on its
            // way (a view closed and opened again): painting it would show its output twice.
            _backoffMs = kBaseBackoffMs;
            return;
        }
        onRelayFrame(LiveFrame{*id, *kind, *payload, JsonRead::boolean(data, "truncated") == true});
    } else if (*type == QLatin1String("control")) {
        onControlMessage(data);
    } else if (*type == QLatin1String("refused")) {
        _takeOverPending = false;
        if (_hooks.onRefused)
            _hooks.onRefused(followerReason(data, "refused"));
    } else if (*type == QLatin1String("ended")) {
        if (_hooks.onRefused)
            _hooks.onRefused(followerReason(data, "the live terminal ended"));
        if (_stopped)
            return;
        relayLost();
        resubscribeLater();
    }
}

void ExecutionFollower::onAttachedMessage(const Json& data)
{
    if ((_replayIfGone || _everAttached) && JsonRead::boolean(data, "resumed") == false) {
        // The server starts over: what the owner painted from the cursor is stale.
        if (_hooks.onGone)
            _hooks.onGone();
        if (_stopped)
            return;
    }
    _replayIfGone = false;
    _attached = true;
    _everAttached = true;
    _backoffMs = kBaseBackoffMs;
    sendReport();
    seenChanged();
    if (_hooks.onChannel)
        _hooks.onChannel(relayChannel());
    if (_stopped)
        return;
    if (_hooks.onAttached)
        _hooks.onAttached(followerExecution(data));
    if (_stopped)
        return;
    tryLocal();
}

void ExecutionFollower::onRelayFrame(const LiveFrame& frame)
{
    if (!frame.id.isEmpty() && frame.id != QLatin1String("0-0"))
        _cursor = frame.id;
    _backoffMs = kBaseBackoffMs;
    if (frame.kind == QLatin1String("size")) {
        if (_hooks.onPaint)
            _hooks.onPaint(frame);
        return;
    }
    const SeamSource before = _seam.source();
    const QList<SeamFrame> released = _seam.fromRelay(SeamFrame{frame.kind, frame.data, frame.truncated});
    paintReleased(released, frame.id, frame.truncated);
    if (_stopped)
        return;
    if (before == SeamSource::relay && _seam.source() == SeamSource::loopback && _local)
        scheduleChannelSwitch();
}

void ExecutionFollower::paintReleased(const QList<SeamFrame>& frames, const QString& id, bool truncated)
{
    for (const SeamFrame& released : frames) {
        if (_stopped)
            return;
        if (_hooks.onPaint)
            _hooks.onPaint(LiveFrame{id, released.kind, released.data, truncated});
    }
}

void ExecutionFollower::onControlMessage(const Json& data)
{
    if (_takeOverPending) {
        // The keyboard changed hands under this viewer's take-over: reopen under the new control.
        _takeOverPending = false;
        if (_local)
            dropLocal(false);
        if (_stopped)
            return;
        if (_connecting)
            _retryWanted = true;
    }
    if (_hooks.onControl)
        _hooks.onControl(followerExecution(data));
    if (_stopped)
        return;
    tryLocal();
}

void ExecutionFollower::onRefusal(GatewayRefusal refusal)
{
    if (_stopped)
        return;
    if (refusal == GatewayRefusal::busy) {
        if (_hooks.onRefused)
            _hooks.onRefused(QString::fromUtf8(kBusyText));
        if (!_stopped)
            resubscribeLater();
        return;
    }
    if (_hooks.onRefused)
        _hooks.onRefused(QString::fromUtf8(kDeniedText));
    unsubscribe();
}

void ExecutionFollower::onGatewayClosed()
{
    if (_stopped || !_subscription)
        return;
    ++_connectAttempts;
    _lastCloseCode = _gateway.lastCloseCode ? _gateway.lastCloseCode() : std::nullopt;
    // The join stays: the gateway sends it again, with fresh parameters, when it reopens.
    relayLost();
}

void ExecutionFollower::relayLost()
{
    if (!_attached)
        return;
    _attached = false;
    _takeOverPending = false;
    dropLocal(true);
    if (_stopped)
        return;
    if (_hooks.onRelayLost)
        _hooks.onRelayLost();
}

void ExecutionFollower::resubscribeLater()
{
    unsubscribe();
    if (_stopped)
        return;
    _rejoin.cancel();
    const AliveGuard alive = _alive.guard();
    _rejoin = _scheduler.singleShot(_backoffMs, [this, alive] {
        if (alive && !_stopped)
            subscribe();
    });
    _backoffMs = qMin(_backoffMs * 2, kMaxBackoffMs);
}

TerminalChannel ExecutionFollower::relayChannel()
{
    const AliveGuard alive = _alive.guard();
    return TerminalChannel([this, alive](const Json& message) {
        if (!alive || !_attached || _stopped)
            return false;
        return _gateway.stream(_topic, message);
    });
}

void ExecutionFollower::sendReport()
{
    Json fields{{"phase", "open"}, {"connect_attempts", _connectAttempts}, {"repaint", _repaint}};
    if (_hooks.reportExtras) {
        const Json extras = _hooks.reportExtras();
        if (extras.is_object()) {
            for (auto it = extras.begin(); it != extras.end(); ++it)
                fields[it.key()] = it.value();
        }
    }
    relayChannel().report(fields);
    _connectAttempts = 0;
    _repaint = false;
}

void ExecutionFollower::seenChanged()
{
    if (_stopped || !_attached)
        return;
    const std::pair presence{presenceValue(_hooks.attending), presenceValue(_hooks.seen)};
    if (presence == _lastPresence)
        return;
    Json message{{"type", "seen"}};
    if (presence.second)
        message["seen"] = *presence.second;
    if (presence.first)
        message["attending"] = *presence.first;
    // Remembered only once written, so an unsent change goes at the next call or join.
    if (_gateway.stream(_topic, message))
        _lastPresence = presence;
}

bool ExecutionFollower::takeOver()
{
    if (_stopped || !_attached)
        return false;
    const bool written = _gateway.stream(_topic, Json{{"type", "take_over"}});
    if (written)
        _takeOverPending = true;
    return written;
}

void ExecutionFollower::requestFastPath()
{
    tryLocal();
}

void ExecutionFollower::releaseFastPath()
{
    if (_local)
        dropLocal(false);
}

void ExecutionFollower::tryLocal()
{
    if (_stopped || !_attached || _local || _connecting)
        return;
    if (!_hooks.wantsFastPath || !_hooks.wantsFastPath())
        return;
    _connecting = true;
    spawn(openLocal(), "opening the local terminal connection");
}

QCoro::Task<void> ExecutionFollower::openLocal()
{
    const AliveGuard alive = _alive.guard();
    try {
        const std::optional<QString> device = _hooks.deviceId ? _hooks.deviceId() : std::nullopt;
        auto asking = _api.loopback(_executionId, device, _viewerId);
        const std::optional<TerminalLoopbackTicket> ticket = co_await std::move(asking);
        if (!alive)
            co_return;
        if (ticket && !_stopped && _attached) {
            // The ticket is a credential: the URL is never logged.
            const QUrl url(QStringLiteral("ws://127.0.0.1:") + QString::number(ticket->port) + QStringLiteral("/?ticket=")
                           + QString::fromLatin1(QUrl::toPercentEncoding(ticket->ticket)));
            auto* socket = new QWebSocket();
            Completer<bool> ready;
            QObject::connect(socket, &QWebSocket::connected, socket, [ready]() mutable { ready.complete(true); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [ready]() mutable { ready.complete(false); });
            QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), socket,
                             [ready](QAbstractSocket::SocketError) mutable { ready.complete(false); });
            TimerHandle handshake = _scheduler.singleShot(kHandshakeMs, [ready]() mutable { ready.complete(false); });
            socket->open(url);
            auto waiting = ready.task();
            const bool open = co_await std::move(waiting);
            handshake.cancel();
            QObject::disconnect(socket, nullptr, socket, nullptr);
            if (!alive || !open || _stopped || !_attached) {
                socket->abort();
                socket->deleteLater();
            } else {
                adoptLocal(socket, ticket->attach);
            }
        }
    } catch (...) {
        logCaughtFailure(executionFollowerLog(), "opening the local terminal connection", QtInfoMsg);
    }
    if (!alive)
        co_return;
    _connecting = false;
    if (_retryWanted && !_stopped) {
        _retryWanted = false;
        if (_local)
            dropLocal(false);
        tryLocal();
    }
}

void ExecutionFollower::adoptLocal(QWebSocket* socket, bool attach)
{
    _local = socket;
    _localAttach = attach;
    const AliveGuard alive = _alive.guard();
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, alive, socket](const QString& text) {
        if (alive && socket == _local)
            onLocalMessage(socket, text);
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, alive, socket] {
        if (alive && socket == _local && !_stopped)
            dropLocal(false);
    });
    if (_hooks.onLocalOpened)
        _hooks.onLocalOpened();
}

void ExecutionFollower::onLocalMessage(QWebSocket* socket, const QString& text)
{
    if (_stopped || socket != _local)
        return;
    const std::optional<Json> message = parseJson(text);
    if (!message || !message->is_object())
        return;
    const std::optional<QString> type = JsonRead::text(*message, "type");
    if (!type)
        return;
    if (*type == QLatin1String("handoff")) {
        const std::optional<QString> id = JsonRead::text(*message, "handoff_id");
        if (id && !id->isEmpty())
            _seam.arm(*id);
    } else if (*type == QLatin1String("frame")) {
        const std::optional<QString> kind = followerTextOr(*message, "kind", QStringLiteral("stdout"));
        const std::optional<QString> data = followerTextOr(*message, "data", QString());
        if (!kind || !data)
            return;
        paintReleased(_seam.fromLoopback(SeamFrame{*kind, *data, false}), QString(), false);
    } else if (*type == QLatin1String("attached") || *type == QLatin1String("attach_failed")) {
        onAttachReply(*message);
    } else if (*type == QLatin1String("refused")) {
        dropLocal(false);
    }
}

void ExecutionFollower::onAttachReply(const Json& data)
{
    const std::optional<QString> id = JsonRead::text(data, "id");
    if (!id)
        return;
    const auto it = _pendingAttaches.find(*id);
    if (it == _pendingAttaches.end())
        return;
    Completer<TerminalAttachment> result = it->second;
    _pendingAttaches.erase(it);
    if (result.isDone())
        return;
    const std::optional<QString> path = JsonRead::text(data, "path");
    const std::optional<QString> insertText = JsonRead::text(data, "insert_text");
    if (JsonRead::text(data, "type") == QStringLiteral("attached") && path && insertText) {
        result.complete(TerminalAttachment{*path, JsonRead::text(data, "name").value_or(QString()), *insertText,
                                           std::nullopt});
        return;
    }
    result.fail(LocalAttachFailed(followerReason(data, "the file was not saved").toStdString()));
}

void ExecutionFollower::scheduleChannelSwitch()
{
    _switchTimer.cancel();
    const AliveGuard alive = _alive.guard();
    QPointer<QWebSocket> socket(_local);
    _switchTimer = _scheduler.singleShot(kChannelSwitchMs, [this, alive, socket] {
        if (!alive || _stopped || !socket || socket.data() != _local)
            return;
        TerminalChannel local([this, alive, socket](const Json& message) {
            if (!alive || !socket || socket.data() != _local || !socket->isValid())
                return false;
            socket->sendTextMessage(toJsonString(message));
            return true;
        });
        if (_hooks.onChannel)
            _hooks.onChannel(local);
    });
}

void ExecutionFollower::dropLocal(bool lost)
{
    _switchTimer.cancel();
    closeLocal();
    const SeamSource before = _seam.source();
    const std::optional<QList<SeamFrame>> held = _seam.fallBack();
    if (_stopped)
        return;
    if (held)
        paintReleased(*held, QString(), false);
    if (_stopped)
        return;
    if (before == SeamSource::loopback && !lost && !held) {
        // The copies no longer match: repaint the whole session from the start of its stream.
        _cursor = QStringLiteral("0-0");
        _repaint = true;
        _attached = false;
        if (_hooks.onChannel)
            _hooks.onChannel(std::nullopt);
        if (_stopped)
            return;
        if (_hooks.onRestart)
            _hooks.onRestart();
        if (_stopped)
            return;
        unsubscribe();
        subscribe();
        return;
    }
    if (_hooks.onChannel)
        _hooks.onChannel(_attached ? std::optional<TerminalChannel>(relayChannel()) : std::nullopt);
}

void ExecutionFollower::closeLocal()
{
    QWebSocket* socket = std::exchange(_local, nullptr);
    _localAttach = false;
    std::map<QString, Completer<TerminalAttachment>> pending = std::move(_pendingAttaches);
    _pendingAttaches.clear();
    for (auto& [id, result] : pending)
        result.fail(LocalAttachUnanswered());
    if (socket) {
        QObject::disconnect(socket, nullptr, socket, nullptr);
        socket->close();
        socket->deleteLater();
    }
}

std::optional<QCoro::Task<TerminalAttachment>> ExecutionFollower::attachLocally(const QString& fileName,
                                                                                 QByteArray bytes)
{
    if (_stopped || !_local || !_localAttach)
        return std::nullopt;
    const QString attachId = QStringLiteral("a") + QString::number(_attachCounter++);
    return sendAttach(attachId, QPointer<QWebSocket>(_local), fileName, std::move(bytes));
}

QCoro::Task<TerminalAttachment> ExecutionFollower::sendAttach(QString attachId, QPointer<QWebSocket> socket,
                                                              QString fileName, QByteArray bytes)
{
    const AliveGuard alive = _alive.guard();
    Json fields{{"type", "attach"}, {"id", attachId.toStdString()}, {"name", fileName.toStdString()}};
    auto building = attachmentJson(std::move(fields), QStringLiteral("data"), std::move(bytes));
    const QByteArray text = co_await std::move(building);
    // Encoding may take a while: the file goes only to the connection it was meant for.
    if (!alive || _stopped || !socket || socket.data() != _local || !socket->isValid())
        throw LocalAttachFailed("the local connection closed");
    Completer<TerminalAttachment> result;
    _pendingAttaches.emplace(attachId, result);
    socket->sendTextMessage(QString::fromUtf8(text));
    TimerHandle timeout = _scheduler.singleShot(kLocalAttachWaitMs, [this, alive, attachId, result]() mutable {
        if (alive)
            _pendingAttaches.erase(attachId);
        result.fail(LocalAttachUnanswered());
    });
    try {
        auto waiting = result.task();
        TerminalAttachment attachment = co_await std::move(waiting);
        timeout.cancel();
        co_return attachment;
    } catch (...) {
        timeout.cancel();
        throw;
    }
}

} // namespace tolvik
