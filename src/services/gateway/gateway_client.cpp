#include "services/gateway/gateway_client.h"

#include "core/auth/jwt_claims.h"
#include "platform/wire_platform.h"
#include "services/auth/token_refresh.h"
#include "services/gateway/gateway_protocol.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <random>

namespace tolvik {

namespace gateway_client_detail {

const QLoggingCategory& gatewayClientLog()
{
    return logCategory("gateway.client");
}

// A handshake that neither completes nor fails is given up after this long.
constexpr qint64 kGatewayHandshakeLimitMs = 30000;
constexpr double kGatewaySilenceHeartbeats = 2.5;
// The server's heartbeat period is taken within these bounds.
constexpr double kGatewayHeartbeatMinSeconds = 5;
constexpr double kGatewayHeartbeatMaxSeconds = 300;

template<typename T>
struct GatewayPendingOp
{
    quint64 serial = 0;
    Completer<T> completer;
    TimerHandle timeout;
};

void gatewayLogUpgradeFailure(const QString& why)
{
    qCInfo(gatewayClientLog()) << "the upgrade failed:" << why;
}

// The gateway's timers and monotonic time, read from the process's clock at each use (a test's
// fake clock may come and go around a client).
Scheduler& gatewayScheduler()
{
    return Scheduler::instance();
}

qint64 gatewayMonotonicMicros()
{
    return Clock::instance().monotonicMicros();
}

// A connection probe that neither connects nor fails is given up after this long.
constexpr qint64 kGatewayProbeLimitMs = 1500;

// Whether the backend's host takes a TCP connection on its port now.
QCoro::Task<bool> gatewayPortAnswers(QUrl backendUrl, Scheduler& scheduler)
{
    auto socket = std::make_unique<QTcpSocket>();
    Completer<bool> done;
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), [done]() mutable { done.complete(true); });
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
                     [done](QAbstractSocket::SocketError) mutable { done.complete(false); });
    TimerHandle limit = scheduler.singleShot(kGatewayProbeLimitMs, [done]() mutable { done.complete(false); });
    const bool secure = backendUrl.scheme() == QLatin1String("https") || backendUrl.scheme() == QLatin1String("wss");
    socket->connectToHost(backendUrl.host(), quint16(backendUrl.port(secure ? 443 : 80)));
    bool ok = false;
    try {
        ok = co_await done.task();
    } catch (...) {
        ok = false;
    }
    limit.cancel();
    // The answer resumes this from inside the socket's own signal, which goes on reading the
    // socket after it: it is deleted once that is over.
    QTcpSocket* probe = socket.release();
    QObject::disconnect(probe, nullptr, probe, nullptr);
    probe->abort();
    probe->deleteLater();
    co_return ok;
}

// Waits for the upgrade of `socket`: true once connected, false when it failed.
[[nodiscard]]
QCoro::Task<bool> gatewayAwaitUpgrade(QWebSocket* socket, QNetworkRequest request, QWebSocketHandshakeOptions options)
{
    Completer<bool> done;
    QPointer<QWebSocket> guard(socket);
    const auto onConnected = QObject::connect(socket, &QWebSocket::connected, socket, [done]() mutable { done.complete(true); });
    const auto onDisconnected =
        QObject::connect(socket, &QWebSocket::disconnected, socket, [done]() mutable { done.complete(false); });
    const auto onError = QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), socket,
                                          [done](QAbstractSocket::SocketError) mutable { done.complete(false); });
    // The socket's destruction (its owner went away) also ends the wait.
    const auto onDestroyed =
        QObject::connect(socket, &QObject::destroyed, [done]() mutable { done.complete(false); });
    TimerHandle limit =
        gateway_client_detail::gatewayScheduler().singleShot(kGatewayHandshakeLimitMs, [done]() mutable { done.complete(false); });
    socket->open(request, options);
    bool ok = false;
    try {
        ok = co_await done.task();
    } catch (...) {
        ok = false;
    }
    limit.cancel();
    QObject::disconnect(onDestroyed);
    if (guard) {
        QObject::disconnect(onConnected);
        QObject::disconnect(onDisconnected);
        QObject::disconnect(onError);
    }
    if (!ok && guard)
        gatewayLogUpgradeFailure(guard->errorString());
    co_return ok && guard;
}

// Logging lives outside coroutines: Qt's logging macro keeps a local of an
// internal type that a coroutine frame must not hold.
void gatewayLogNoToken(const char* why)
{
    qCWarning(gatewayClientLog()) << "no access token:" << why;
}

// The answer is not needed: a new token is the session's for the next attempt, a refused refresh
// ends the session (and the account, this client with it).
QCoro::Task<void> gatewayRefreshRefusedToken(std::function<QCoro::Task<std::optional<QString>>()> refreshed)
{
    try {
        (void)co_await refreshed();
    } catch (const std::exception& error) {
        gatewayLogNoToken(error.what());
    }
}

void gatewayLogRefusedPlainSocket()
{
    qCWarning(gatewayClientLog()) << "refusing a plain socket to a host that is not loopback";
}

QString gatewayErrText(const Json& frame)
{
    for (const char* key : {"message", "code"}) {
        if (const Json* value = JsonRead::field(frame, key))
            return value->is_string() ? value->get<QString>() : QString::fromStdString(value->dump());
    }
    return QStringLiteral("send failed");
}

} // namespace gateway_client_detail

using gateway_client_detail::GatewayPendingOp;
using gateway_client_detail::gatewayClientLog;
using gateway_client_detail::gatewayMonotonicMicros;
using gateway_client_detail::kGatewayHeartbeatMaxSeconds;
using gateway_client_detail::kGatewayHeartbeatMinSeconds;
using gateway_client_detail::kGatewaySilenceHeartbeats;

struct GatewayClient::Private
{
    GatewayClient* q = nullptr;
    QString backendUrl;
    std::shared_ptr<GatewayCursorStore> store;
    GatewayClientOptions options;
    std::mt19937_64 random{std::random_device{}()};
    AliveToken alive;

    std::optional<QString> cursor;
    bool cursorLoaded = false;
    RecentInboxIds seen{256};
    bool resuming = false;
    bool streamsClosed = false;

    QStringList wanted;
    QHash<QString, ParamsBuilder> builders;
    QStringList toSubscribe;
    QStringList toUnsubscribe;
    bool flushScheduled = false;

    quint64 pendingSerial = 0;
    std::map<QString, GatewayPendingOp<GatewaySendResult>> pendingSends;
    std::map<QString, GatewayPendingOp<void>> pendingReceipts;
    qint64 receiptCounter = 0;

    QWebSocket* socket = nullptr;
    // Changes whenever a socket comes or goes: frames of an older one are dropped.
    quint64 socketSerial = 0;
    std::optional<QString> socketAccount;

    // Frames in arrival order while a large one is parsed on the pool, or while a turn's time
    // for frames is spent (`text` still to be read then).
    struct InboundFrame
    {
        quint64 socketSerial = 0;
        bool ready = false;
        std::optional<Json> frame;
        std::optional<QString> text;
    };
    struct Inbound
    {
        std::deque<std::shared_ptr<InboundFrame>> frames;
        // When this turn began taking frames in.
        std::optional<qint64> sliceStartedMicros;

        // Whether this turn has had its time for frames. A socket read can bring thousands (a
        // catch-up's replay): taken in one turn, they kept input and painting waiting for as
        // long; the rest wait for the next turn, in order. A turn's first frame posts the call
        // that ends its slice and then runs `drain`.
        template<typename Drain>
        bool sliceSpent(QObject* context, Drain drain)
        {
            const qint64 now = gatewayMonotonicMicros();
            if (!sliceStartedMicros) {
                sliceStartedMicros = now;
                QMetaObject::invokeMethod(
                    context,
                    [this, drain = std::move(drain)] {
                        sliceStartedMicros.reset();
                        drain();
                    },
                    Qt::QueuedConnection);
                return false;
            }
            return now - *sliceStartedMicros >= kGatewayFrameSliceMs * 1000;
        }
    };
    Inbound inbound;
    bool opening = false;

    TimerHandle reconnectTimer;
    bool reconnectPending = false;
    // The back-off starts again only once a connection has lasted this long: a gateway that ends
    // every connection at once must not be reconnected to at the short-outage pace for ever.
    static constexpr qint64 kStableConnectionMs = 30000;
    TimerHandle stableTimer;
    // While a reconnect waits longer than a probe's period: the next probe, and whether one in
    // this outage found the service away (only its return, not a port that always answers,
    // cuts the wait short).
    TimerHandle probeTimer;
    bool probeFoundAway = false;

    double heartbeatSeconds = 30;
    std::optional<int> maxStreams;
    qint64 lastFrameMicros = 0;
    bool silenceRunning = false;
    TimerHandle watchdog;

    int attempt = 0;
    // When the outage began (the end of the last connection that lasted), and whether the
    // server's refusal set the pace.
    std::optional<qint64> outageSinceMicros;
    bool refusedBackoff = false;
    bool closed = false;
    quint64 generation = 0;
    GatewayStatus status = GatewayStatus::idle;
    std::optional<int> lastCloseCode;

    void setStatus(GatewayStatus next)
    {
        if (next == status)
            return;
        status = next;
        if (!streamsClosed)
            Q_EMIT q->statuses(next);
    }

    qint64 silenceLimitMicros() const { return std::llround(heartbeatSeconds * kGatewaySilenceHeartbeats * 1e6); }

    bool isSilent() const
    {
        return silenceRunning && gateway_client_detail::gatewayMonotonicMicros() - lastFrameMicros >= silenceLimitMicros();
    }

    void touch()
    {
        lastFrameMicros = gateway_client_detail::gatewayMonotonicMicros();
        silenceRunning = true;
    }

    // --- writing -------------------------------------------------------------

    void writeFrame(const Json& frame)
    {
        if (!socket)
            return;
        try {
            socket->sendTextMessage(QString::fromStdString(frame.dump()));
        } catch (const std::exception& error) {
            qCWarning(gatewayClientLog()) << "could not write a frame:" << error.what();
        }
    }

    void write(const Json& frame)
    {
        flushTopics();
        writeFrame(frame);
    }

    // --- topics --------------------------------------------------------------

    void scheduleFlush()
    {
        if (flushScheduled)
            return;
        flushScheduled = true;
        QMetaObject::invokeMethod(q, [this] { flushTopics(); }, Qt::QueuedConnection);
    }

    void flushTopics()
    {
        flushScheduled = false;
        if (toSubscribe.isEmpty() && toUnsubscribe.isEmpty())
            return;
        const QStringList add = std::exchange(toSubscribe, {});
        const QStringList drop = std::exchange(toUnsubscribe, {});
        if (status != GatewayStatus::open)
            return; // the next opening subscribes the whole wanted set
        if (!drop.isEmpty())
            writeFrame(Json{{"op", "unsub"}, {"topics", drop}});
        if (!add.isEmpty())
            sendSub(add);
    }

    void sendSub(const QStringList& topics)
    {
        Json params = Json::object();
        for (const QString& topic : topics) {
            const auto builder = builders.constFind(topic);
            if (builder == builders.constEnd() || !*builder)
                continue;
            try {
                Json value = (*builder)();
                if (value.is_object() && !value.empty())
                    params[topic.toStdString()] = std::move(value);
            } catch (const std::exception& error) {
                qCWarning(gatewayClientLog()) << "topic parameters failed for" << topic << error.what();
            }
        }
        Json frame{{"op", "sub"}, {"topics", topics}};
        if (!params.empty())
            frame["params"] = std::move(params);
        writeFrame(frame);
    }

    // --- cursor --------------------------------------------------------------

    void advanceCursor(const QString& id)
    {
        if (!isInboxIdAfter(id, cursor))
            return;
        cursor = id;
        try {
            store->write(id);
        } catch (...) {
            // The in-memory cursor still moved.
            logCaughtFailure(logCategory("gateway.client"), "storing the inbox cursor", QtDebugMsg);
        }
    }

    // --- watchdog ------------------------------------------------------------

    void armWatchdog()
    {
        watchdog.cancel();
        touch();
        // Checked twice a heartbeat: silence since the last arming is noticed
        // right at its limit, silence since a later frame half a beat after.
        const qint64 periodMs = std::max<qint64>(1, std::llround(heartbeatSeconds * 500));
        watchdog = gateway_client_detail::gatewayScheduler().periodic(periodMs, [this] {
            if (isSilent())
                dropStaleSocket();
        });
    }

    void stopWatchdog()
    {
        watchdog.cancel();
        watchdog = {};
        silenceRunning = false;
    }

    void dropStaleSocket()
    {
        if (!socket)
            return;
        qCInfo(gatewayClientLog()) << "no frame for" << heartbeatSeconds * kGatewaySilenceHeartbeats << "s, dropping the socket";
        releaseSocket(kGatewayCloseSilent);
        handleClose(kGatewayCloseSilent);
    }

    // Stops listening to the socket and lets it finish closing on its own.
    void releaseSocket(std::optional<int> closeCode)
    {
        QWebSocket* old = std::exchange(socket, nullptr);
        if (!old)
            return;
        ++socketSerial;
        QObject::disconnect(old, nullptr, q, nullptr);
        if (closeCode && old->state() == QAbstractSocket::ConnectedState) {
            QObject::connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
            old->close(static_cast<QWebSocketProtocol::CloseCode>(*closeCode));
            // A peer that never answers the close does not keep the socket forever.
            QTimer::singleShot(2000, old, &QObject::deleteLater);
        } else {
            old->deleteLater();
        }
    }

    // --- pending operations --------------------------------------------------

    void failPending(const QString& text)
    {
        auto sends = std::exchange(pendingSends, {});
        auto receipts = std::exchange(pendingReceipts, {});
        for (auto& [id, op] : sends) {
            op.timeout.cancel();
            op.completer.fail(GatewaySendException(text));
        }
        for (auto& [id, op] : receipts) {
            op.timeout.cancel();
            op.completer.fail(GatewaySendException(text));
        }
    }

    // --- socket end and reconnects -------------------------------------------

    void handleClose(std::optional<int> code)
    {
        resuming = false;
        lastCloseCode = code;
        stopWatchdog();
        // A connection that ended early is part of the outage it came in.
        stableTimer.cancel();
        stableTimer = {};
        releaseSocket(std::nullopt);
        socketAccount.reset();
        failPending(QStringLiteral("gateway closed (%1)").arg(code ? QString::number(*code) : QStringLiteral("null")));
        if (closed)
            return;
        if (code == kGatewayClosePolicy || code == kGatewayCloseNotAllowed) {
            refusedBackoff = true;
            attempt = std::max(attempt, 3);
        }
        if (code == kGatewayCloseNotAllowed && options.refreshedTokenSource)
            spawn(gateway_client_detail::gatewayRefreshRefusedToken(options.refreshedTokenSource), "refreshing a token the gateway refused");
        scheduleReconnect();
    }

    void scheduleReconnect()
    {
        if (closed || reconnectPending)
            return;
        const int n = std::clamp(attempt, 0, 16);
        qint64 cap = std::min<qint64>(qint64(500) << n, 30000);
        // A short drop (a restart, a blip of the network) is tried again within seconds however
        // many tries failed; the waits grow only once the outage has lasted a minute.
        constexpr qint64 kShortOutageMs = 60000;
        constexpr qint64 kShortOutageCapMs = 2500;
        const qint64 nowMicros = gateway_client_detail::gatewayMonotonicMicros();
        if (!outageSinceMicros)
            outageSinceMicros = nowMicros;
        if (!refusedBackoff && (nowMicros - *outageSinceMicros) / 1000 < kShortOutageMs)
            cap = std::min(cap, kShortOutageCapMs);
        qint64 delay = options.randomDelayMs ? options.randomDelayMs(cap)
                                             : std::uniform_int_distribution<qint64>(0, cap)(random);
        delay = std::clamp<qint64>(delay, 0, cap);
        // Past the short outage a wait is at least half its cap, so a server that ends every
        // connection at once is tried a few times a minute, not dozens.
        if (cap > kShortOutageCapMs)
            delay = cap / 2 + delay / 2;
        ++attempt;
        setStatus(GatewayStatus::reconnecting);
        reconnectPending = true;
        reconnectTimer = gateway_client_detail::gatewayScheduler().singleShot(delay, [this] {
            probeTimer.cancel();
            reconnectPending = false;
            reconnectTimer = {};
            spawn(open(), "gateway reconnect");
        });
        if (delay > GatewayClientOptions::kProbeEveryMs && !refusedBackoff)
            scheduleProbe();
    }

    void cancelReconnect()
    {
        reconnectTimer.cancel();
        reconnectTimer = {};
        reconnectPending = false;
        probeTimer.cancel();
        probeTimer = {};
    }

    // A long wait after a long outage would keep the app saying it cannot reach the service for
    // up to 30 s after the service is back: a cheap probe every couple of seconds finds its
    // return, and the waiting reconnect runs then.
    void scheduleProbe()
    {
        if (closed || !reconnectPending || probeTimer.isActive())
            return;
        probeTimer = gateway_client_detail::gatewayScheduler().singleShot(GatewayClientOptions::kProbeEveryMs, [this] {
            probeTimer = {};
            spawn(probe(), "gateway probe");
        });
    }

    QCoro::Task<void> probe()
    {
        const AliveGuard isAlive = alive.guard();
        if (closed || !reconnectPending)
            co_return;
        bool answers = false;
        try {
            if (options.reachable)
                answers = co_await options.reachable();
            else
                answers = co_await gatewayPortAnswers(backendUrl);
        } catch (...) {
            answers = false;
        }
        if (!isAlive || closed || !reconnectPending)
            co_return;
        if (answers && probeFoundAway) {
            probeFoundAway = false;
            // The attempt count stays: should this try fail too, the waits go on growing.
            cancelReconnect();
            spawn(open(), "gateway reconnect, the service answers again");
            co_return;
        }
        probeFoundAway = probeFoundAway || !answers;
        scheduleProbe();
    }

    // --- opening -------------------------------------------------------------

    [[nodiscard]] QCoro::Task<std::optional<QString>> fetchToken()
    {
        try {
            // No token source is nobody's: the gateway never opens as whoever the process shows
            // signed in.
            if (options.tokenSource)
                co_return co_await options.tokenSource();
            co_return std::nullopt;
        } catch (const std::exception& error) {
            gateway_client_detail::gatewayLogNoToken(error.what());
        }
        co_return std::nullopt;
    }

    QCoro::Task<void> open()
    {
        const AliveGuard isAlive = alive.guard();
        const quint64 startedAt = generation;
        opening = true;
        setStatus(attempt > 0 ? GatewayStatus::reconnecting : GatewayStatus::connecting);
        if (!cursorLoaded) {
            cursorLoaded = true;
            try {
                cursor = store->read();
            } catch (...) {
                cursor.reset();
            }
        }

        const std::optional<QString> token = co_await fetchToken();
        if (!isAlive)
            co_return;
        if (startedAt != generation) {
            opening = false;
            co_return;
        }
        if (!token || token->isEmpty()) {
            opening = false;
            scheduleReconnect();
            co_return;
        }
        if (!allowsPlainSocket(backendUrl)) {
            gateway_client_detail::gatewayLogRefusedPlainSocket();
            opening = false;
            setStatus(GatewayStatus::closed);
            co_return;
        }

        auto* candidate = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, q);
        QWebSocketHandshakeOptions handshake;
        handshake.setSubprotocols(bearerProtocols(*token));
        const bool upgraded = co_await gateway_client_detail::gatewayAwaitUpgrade(candidate, QNetworkRequest(gatewayStreamUrl(backendUrl)), handshake);
        if (!isAlive)
            co_return;
        opening = false;
        if (!upgraded) {
            candidate->deleteLater();
            if (startedAt == generation)
                scheduleReconnect();
            co_return;
        }
        if (startedAt != generation) {
            candidate->close(QWebSocketProtocol::CloseCodeNormal);
            candidate->deleteLater();
            co_return;
        }
        if (candidate->subprotocol() != QLatin1String("bearer")) {
            candidate->close(QWebSocketProtocol::CloseCodePolicyViolated);
            candidate->deleteLater();
            scheduleReconnect();
            co_return;
        }

        socket = candidate;
        ++socketSerial;
        // Qt refuses a larger message with 1009 before holding all of it.
        socket->setMaxAllowedIncomingMessageSize(quint64(kGatewayFrameLimitBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(kGatewayFrameLimitBytes));
        socketAccount = jwtSubject(*token);
        QObject::connect(socket, &QWebSocket::textMessageReceived, q, [this](const QString& text) { handleText(text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, q, [this](const QByteArray&) { touch(); });
        QObject::connect(socket, &QWebSocket::disconnected, q, [this] {
            if (!socket)
                return;
            const int code = int(socket->closeCode());
            // 1005 and 1006: the socket ended without a close code.
            const bool hasCode = code != QWebSocketProtocol::CloseCodeMissingStatusCode
                && code != QWebSocketProtocol::CloseCodeAbnormalDisconnection;
            handleClose(hasCode ? std::optional<int>(code) : std::nullopt);
        });

        stableTimer = gateway_client_detail::gatewayScheduler().singleShot(kStableConnectionMs, [this] {
            stableTimer = {};
            attempt = 0;
            outageSinceMicros.reset();
            refusedBackoff = false;
        });
        probeFoundAway = false;
        resuming = true;
        writeFrame(Json{{"op", "resume"}, {"cursor", cursor.value_or(QStringLiteral("0-0"))}});
        toSubscribe.clear();
        toUnsubscribe.clear();
        if (!wanted.isEmpty())
            sendSub(wanted);
        armWatchdog();
        setStatus(GatewayStatus::open);
    }

    // --- incoming frames -----------------------------------------------------

    void handleText(const QString& text)
    {
        touch();
        // The socket refuses frames over the limit; this catches text that is over it even
        // in UTF-16 units. The exact UTF-8 count of a large frame is taken on the pool.
        if (text.size() > kGatewayFrameLimitBytes) {
            refuseOversizedFrame();
            return;
        }
        const bool small = text.size() <= kGatewayInlineFrameChars;
        if (inbound.frames.empty() && small && !inbound.sliceSpent(q, [this] { drainInbound(); })) {
            if (std::optional<Json> frame = readGatewayFrame(text))
                handleFrame(*frame);
            return;
        }
        auto entry = std::make_shared<InboundFrame>();
        entry->socketSerial = socketSerial;
        inbound.frames.push_back(entry);
        if (small) {
            // Behind a large one still being parsed, or past this turn's time: read in its turn.
            entry->text = text;
            entry->ready = true;
            return;
        }
        spawn(parseOnPool(entry, text), "parsing a gateway frame");
    }

    void refuseOversizedFrame()
    {
        qCWarning(gatewayClientLog()) << "refusing a frame over" << kGatewayFrameLimitBytes << "bytes; reconnecting";
        if (!socket)
            return;
        releaseSocket(kGatewayCloseTooBig);
        handleClose(kGatewayCloseTooBig);
    }

    QCoro::Task<void> parseOnPool(std::shared_ptr<InboundFrame> entry, QString text)
    {
        const AliveGuard isAlive = alive.guard();
        auto parsing = runOnPool([text = std::move(text)] { return readGatewayFrame(text); });
        std::optional<Json> frame = co_await std::move(parsing);
        if (!isAlive) {
            destroyOnPool(std::move(frame));
            co_return;
        }
        entry->frame = std::move(frame);
        entry->ready = true;
        drainInbound();
    }

    // Handles the parsed frames at the head of the queue, in arrival order, while the turn
    // has time for them.
    void drainInbound()
    {
        // A frame's handler may end the client.
        const AliveGuard isAlive = alive.guard();
        while (isAlive && !inbound.frames.empty() && inbound.frames.front()->ready) {
            const std::shared_ptr<InboundFrame> entry = inbound.frames.front();
            if (entry->text) {
                if (inbound.sliceSpent(q, [this] { drainInbound(); }))
                    return;
                inbound.frames.pop_front();
                if (entry->socketSerial != socketSerial)
                    continue;
                if (std::optional<Json> frame = readGatewayFrame(*entry->text))
                    handleFrame(*frame);
                continue;
            }
            inbound.frames.pop_front();
            if (entry->frame && entry->socketSerial == socketSerial)
                handleFrame(*entry->frame, true);
            // A large tree is freed off the main thread too.
            destroyOnPool(std::move(entry->frame));
        }
    }

    // `large`: the frame came from the pool; what is left of it is freed there.
    void handleFrame(Json& frame, bool large = false)
    {
        const auto op = JsonRead::text(frame, "op");
        if (!op)
            return;
        if (*op == QLatin1String("ready"))
            onReady(frame);
        else if (*op == QLatin1String("msg"))
            onMsg(frame, large);
        else if (*op == QLatin1String("state.snapshot"))
            onSnapshot(frame);
        else if (*op == QLatin1String("subscribed"))
            onSubscribed(frame);
        else if (*op == QLatin1String("unsubscribed"))
            onUnsubscribed(frame);
        else if (*op == QLatin1String("resume.done"))
            onResumeDone(frame);
        else if (*op == QLatin1String("ack"))
            onAck(frame);
        else if (*op == QLatin1String("receipt.ack"))
            onReceiptAck(frame);
        else if (*op == QLatin1String("err"))
            onErr(frame);
        else if (*op == QLatin1String("ping"))
            write(Json{{"op", "pong"}});
    }

    void onReady(const Json& frame)
    {
        const auto limit = JsonRead::integer(frame, "max_streams");
        maxStreams = limit && *limit >= 1 && *limit <= std::numeric_limits<int>::max() ? int(*limit) : 4;
        // Clamped: a huge period would overflow the watchdog's timer and never
        // notice a dead socket, a tiny one would reconnect without pause.
        const auto heartbeat = JsonRead::clampedNumber(frame, "heartbeat_seconds", kGatewayHeartbeatMinSeconds,
                                                       kGatewayHeartbeatMaxSeconds);
        if (heartbeat)
            heartbeatSeconds = std::round(*heartbeat * 1e6) / 1e6;
        if (socket)
            armWatchdog();
    }

    void onMsg(Json& frame, bool large)
    {
        const QString topic = JsonRead::text(frame, "topic").value_or(QString());
        Json data = Json::object();
        if (const auto it = frame.find("data"); it != frame.end() && !it->is_null()) {
            if (!it->is_object()) {
                qCCritical(gatewayClientLog()) << "dropping a malformed message on" << topic << ": data is not an object";
                return;
            }
            // The frame is done with after this: no copy of a large body.
            data = std::move(*it);
        }
        const QString inboxId = JsonRead::text(data, "inbox_id").value_or(QString());
        if (!inboxId.isEmpty()) {
            if (!seen.add(inboxId))
                return;
            advanceCursor(inboxId);
        }
        GatewayMessage message{topic, std::move(data), resuming};
        if (!streamsClosed)
            Q_EMIT q->messages(message);
        if (large)
            destroyOnPool(std::move(message));
    }

    void onSnapshot(const Json& frame)
    {
        const Json* data = JsonRead::field(frame, "data");
        if (!data)
            return;
        if (auto snapshot = GatewayStateSnapshot::fromFrame(*data); snapshot && !streamsClosed)
            Q_EMIT q->snapshots(*snapshot);
    }

    void onSubscribed(const Json& frame)
    {
        const QStringList refused = JsonRead::stringList(frame, "denied");
        if (refused.isEmpty())
            return;
        const QStringList busyList = JsonRead::stringList(frame, "busy");
        GatewayDenial denial{refused, QSet<QString>(busyList.begin(), busyList.end()), false};
        if (!streamsClosed)
            Q_EMIT q->denied(denial);
    }

    void onUnsubscribed(const Json& frame)
    {
        const QStringList ended = JsonRead::stringList(frame, "topics");
        for (const QString& topic : ended) {
            wanted.removeAll(topic);
            builders.remove(topic);
            toSubscribe.removeAll(topic);
            toUnsubscribe.removeAll(topic);
        }
        if (!ended.isEmpty() && !streamsClosed)
            Q_EMIT q->denied(GatewayDenial{ended, {}, true});
    }

    void onResumeDone(const Json& frame)
    {
        resuming = false;
        if (const auto reached = JsonRead::text(frame, "cursor"); reached && !reached->isEmpty())
            advanceCursor(*reached);
    }

    void onAck(const Json& frame)
    {
        const auto id = JsonRead::text(frame, "id");
        if (!id)
            return;
        auto it = pendingSends.find(*id);
        if (it == pendingSends.end())
            return;
        auto op = std::move(it->second);
        pendingSends.erase(it);
        op.timeout.cancel();
        op.completer.complete(GatewaySendResult{*id, JsonRead::integer(frame, "seq"), frame});
    }

    void onReceiptAck(const Json& frame)
    {
        const auto id = JsonRead::text(frame, "id");
        if (!id)
            return;
        auto it = pendingReceipts.find(*id);
        if (it == pendingReceipts.end())
            return;
        auto op = std::move(it->second);
        pendingReceipts.erase(it);
        op.timeout.cancel();
        op.completer.complete();
    }

    void onErr(const Json& frame)
    {
        const auto id = JsonRead::text(frame, "id");
        if (!id)
            return;
        const QString text = gateway_client_detail::gatewayErrText(frame);
        if (auto it = pendingSends.find(*id); it != pendingSends.end()) {
            auto op = std::move(it->second);
            pendingSends.erase(it);
            op.timeout.cancel();
            op.completer.fail(GatewaySendException(text));
            return;
        }
        if (auto it = pendingReceipts.find(*id); it != pendingReceipts.end()) {
            auto op = std::move(it->second);
            pendingReceipts.erase(it);
            op.timeout.cancel();
            op.completer.fail(GatewaySendException(text));
        }
    }

    // A pending operation that fails with `text` when no reply came in `ms`.
    template<typename T>
    void armTimeout(std::map<QString, GatewayPendingOp<T>>& table, const QString& id, qint64 ms, QString text)
    {
        auto& op = table.at(id);
        const quint64 serial = op.serial;
        op.timeout = gateway_client_detail::gatewayScheduler().singleShot(ms, [&table, id, serial, text] {
            auto it = table.find(id);
            if (it == table.end() || it->second.serial != serial)
                return;
            auto expired = std::move(it->second);
            table.erase(it);
            expired.completer.fail(GatewaySendException(text));
        });
    }
};

GatewayClient::GatewayClient(QString backendUrl, std::shared_ptr<GatewayCursorStore> cursorStore,
                             GatewayClientOptions options, QObject* parent)
    : QObject(parent)
    , _d(std::make_unique<Private>())
{
    _d->q = this;
    _d->backendUrl = std::move(backendUrl);
    _d->store = std::move(cursorStore);
    if (!_d->store)
        _d->store = std::make_shared<SharedPrefsGatewayCursorStore>(std::nullopt);
    _d->options = std::move(options);
}

GatewayClient::~GatewayClient()
{
    _d->alive.invalidate();
    _d->streamsClosed = true;
    _d->closed = true;
    _d->cancelReconnect();
    _d->stableTimer.cancel();
    _d->stopWatchdog();
    _d->releaseSocket(kGatewayCloseNormal);
    _d->failPending(QStringLiteral("gateway closed"));
}

GatewayStatus GatewayClient::status() const { return _d->status; }
std::optional<int> GatewayClient::maxStreams() const { return _d->maxStreams; }
std::optional<int> GatewayClient::lastCloseCode() const { return _d->lastCloseCode; }
double GatewayClient::heartbeatSeconds() const { return _d->heartbeatSeconds; }

qsizetype GatewayClient::receiveFrameForTesting(const QString& text)
{
    const auto waiting = qsizetype(_d->inbound.frames.size());
    _d->handleText(text);
    return waiting;
}
std::optional<QString> GatewayClient::cursor() const { return _d->cursor; }
QStringList GatewayClient::wantedTopics() const { return _d->wanted; }

QCoro::Task<void> GatewayClient::connect()
{
    _d->closed = false;
    ++_d->generation;
    if (_d->socket || _d->opening)
        co_return;
    // Nobody's connection has no token to wait for: it stays idle, with no retries waking the
    // process while the sign-in page shows.
    if (!_d->options.tokenSource)
        co_return;
    _d->cancelReconnect();
    co_await _d->open();
}

QCoro::Task<void> GatewayClient::close()
{
    _d->closed = true;
    ++_d->generation;
    _d->opening = false;
    _d->cancelReconnect();
    _d->stableTimer.cancel();
    _d->stableTimer = {};
    _d->stopWatchdog();
    _d->socketAccount.reset();
    _d->resuming = false;
    _d->failPending(QStringLiteral("gateway closed"));
    if (_d->socket) {
        _d->lastCloseCode = kGatewayCloseNormal;
        _d->releaseSocket(kGatewayCloseNormal);
    }
    _d->setStatus(GatewayStatus::closed);
    co_return;
}

QCoro::Task<void> GatewayClient::dispose()
{
    co_await close();
    _d->streamsClosed = true;
}

void GatewayClient::wake()
{
    if (_d->closed)
        return;
    if (_d->status == GatewayStatus::open && _d->isSilent()) {
        _d->dropStaleSocket();
        return;
    }
    if (_d->reconnectPending) {
        _d->cancelReconnect();
        _d->attempt = 0;
        _d->outageSinceMicros.reset();
        spawn(_d->open(), "gateway wake");
    }
}

void GatewayClient::subscribe(const QStringList& topics, ParamsBuilder params)
{
    QStringList added;
    for (const QString& topic : topics) {
        if (!_d->wanted.contains(topic) && !added.contains(topic))
            added << topic;
    }
    _d->wanted << added;
    if (params) {
        for (const QString& topic : topics)
            _d->builders.insert(topic, params);
    }
    for (const QString& topic : added) {
        const bool serverStillHasIt = _d->toUnsubscribe.removeAll(topic) > 0;
        if ((!serverStillHasIt || params) && !_d->toSubscribe.contains(topic))
            _d->toSubscribe << topic;
    }
    _d->scheduleFlush();
}

void GatewayClient::unsubscribe(const QStringList& topics)
{
    for (const QString& topic : topics) {
        const bool wasWanted = _d->wanted.removeAll(topic) > 0;
        _d->builders.remove(topic);
        if (_d->toSubscribe.removeAll(topic) > 0)
            continue;
        if (wasWanted && !_d->toUnsubscribe.contains(topic))
            _d->toUnsubscribe << topic;
    }
    _d->scheduleFlush();
}

QCoro::Task<GatewaySendResult> GatewayClient::send(Json data, std::optional<QString> sentFor,
                                                   std::optional<QString> idempotencyKey)
{
    if (_d->status != GatewayStatus::open || !_d->socket)
        throw GatewaySendException(QStringLiteral("gateway is not connected"));
    if (!sentFor || !_d->socketAccount || *sentFor != *_d->socketAccount)
        throw GatewaySendException(QStringLiteral("the socket belongs to another account"));
    const auto id = JsonRead::text(data, "id");
    if (!id || id->isEmpty())
        throw GatewaySendException(QStringLiteral("send requires a client-generated id"));

    Completer<GatewaySendResult> completer;
    if (auto it = _d->pendingSends.find(*id); it != _d->pendingSends.end()) {
        completer = it->second.completer;
    } else {
        GatewayPendingOp<GatewaySendResult> op;
        op.serial = ++_d->pendingSerial;
        op.completer = completer;
        _d->pendingSends.emplace(*id, std::move(op));
        _d->armTimeout(_d->pendingSends, *id, _d->options.sendAckTimeoutMs,
                       QStringLiteral("gateway did not acknowledge the send"));
        Json frame{{"op", "send"}, {"data", std::move(data)}};
        if (idempotencyKey)
            frame["idempotency_key"] = *idempotencyKey;
        _d->write(frame);
    }
    co_return co_await completer.task();
}

QCoro::Task<void> GatewayClient::receipt(QString roomId, QString kind, GatewayReceiptOptions options)
{
    if (_d->status != GatewayStatus::open)
        throw GatewaySendException(QStringLiteral("gateway is not connected"));
    if (options.asUserId && (!_d->socketAccount || *options.asUserId != *_d->socketAccount))
        throw GatewaySendException(QStringLiteral("the socket belongs to another account"));
    const QString id = QStringLiteral("r") + QString::number(++_d->receiptCounter);
    Json data{{"room_id", roomId}, {"kind", kind}};
    if (options.deliveredVia)
        data["delivered_via"] = *options.deliveredVia;
    if (options.readAt)
        data["read_at"] = formatWireTime(*options.readAt);

    Completer<void> completer;
    GatewayPendingOp<void> op;
    op.serial = ++_d->pendingSerial;
    op.completer = completer;
    _d->pendingReceipts.emplace(id, std::move(op));
    _d->armTimeout(_d->pendingReceipts, id, _d->options.receiptAckTimeoutMs,
                   QStringLiteral("gateway did not acknowledge the receipt"));
    _d->write(Json{{"op", "receipt"}, {"id", id}, {"data", std::move(data)}});
    co_await completer.task();
}

void GatewayClient::presence(std::optional<QString> activeChatId, QString deviceId, std::optional<QString> documentId,
                             bool foreground, bool idle, bool inCall)
{
    if (_d->status != GatewayStatus::open)
        return;
    _d->write(Json{{"op", "presence"},
                   {"data", presenceFrameData(activeChatId, deviceId, documentId, foreground, idle, inCall)}});
}

Json presenceFrameData(const std::optional<QString>& activeChatId, const QString& deviceId,
                       const std::optional<QString>& documentId, bool foreground, bool idle, bool inCall)
{
    const auto textOrNull = [](const std::optional<QString>& value) { return value ? Json(*value) : Json(); };
    return Json{{"device_id", deviceId},
                {"platform", kWirePlatform},
                {"active_chat_id", textOrNull(activeChatId)},
                {"foreground", foreground},
                {"in_call", inCall},
                {"idle", idle},
                {"document_id", textOrNull(documentId)}};
}

void GatewayClient::typing(QString roomId, bool isTyping, std::optional<QString> audience)
{
    if (_d->status != GatewayStatus::open)
        return;
    Json data{{"room_id", roomId}, {"is_typing", isTyping}};
    if (audience)
        data["audience"] = *audience;
    _d->write(Json{{"op", "typing"}, {"data", std::move(data)}});
}

bool GatewayClient::stream(QString topic, Json data)
{
    if (_d->status != GatewayStatus::open || !_d->socket)
        return false;
    _d->write(Json{{"op", "stream"}, {"topic", topic}, {"data", std::move(data)}});
    return true;
}

QCoro::Task<bool> gatewayPortAnswers(QString backendUrl)
{
    return gateway_client_detail::gatewayPortAnswers(QUrl(backendUrl), gateway_client_detail::gatewayScheduler());
}

} // namespace tolvik
