#pragma once

#include "services/gateway/gateway_cursor_store.h"
#include "services/gateway/gateway_types.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What a client may have replaced (tests); the defaults are the real thing.
// The data of a "presence" frame, in its wire key order: "device_id",
// "platform", "active_chat_id", "foreground", "in_call", "idle", "document_id".
Json presenceFrameData(const std::optional<QString>& activeChatId, const QString& deviceId,
                       const std::optional<QString>& documentId, bool foreground, bool idle, bool inCall);

struct GatewayClientOptions
{
    // The account's current access token, or nothing. None: nobody's (no connection opens).
    std::function<QCoro::Task<std::optional<QString>>()> tokenSource;
    // The session's shared refresh, run at once when the gateway refuses the token (4004): a
    // session the service ended is then known as ended, not retried as an outage. None: not asked.
    std::function<QCoro::Task<std::optional<QString>>()> refreshedTokenSource;
    // A uniformly random whole number from 0 to capMs, both included.
    // Default: a generator seeded from the system.
    std::function<qint64(qint64 capMs)> randomDelayMs;
    qint64 sendAckTimeoutMs = 15000;
    qint64 receiptAckTimeoutMs = 2000;
    // While a reconnect waits longer than kProbeEveryMs, asked every kProbeEveryMs whether the
    // service answers; its first yes after a no runs the reconnect at once. Default: whether
    // the backend's port takes a TCP connection.
    std::function<QCoro::Task<bool>()> reachable;
    static constexpr qint64 kProbeEveryMs = 2000;
};

// The default `reachable`: whether the host of `backendUrl` takes a TCP connection on its port
// now (false after 1.5 s without an answer).
[[nodiscard]]
QCoro::Task<bool> gatewayPortAnswers(QString backendUrl);

// The one WebSocket of a signed-in user to the realtime gateway: resumes the
// inbox from the stored cursor, keeps the wanted topics subscribed across
// reconnects, sends messages and receipts and waits for their
// acknowledgements, and reconnects with a jittered back-off until closed.
// Main thread only. Every timer runs on Scheduler::instance().
class GatewayClient : public QObject
{
    Q_OBJECT
public:
    // Builds a topic's "params" object for every (re)subscription; an empty
    // or non-object result sends no params for that topic.
    using ParamsBuilder = std::function<Json()>;

    GatewayClient(QString backendUrl, std::shared_ptr<GatewayCursorStore> cursorStore,
                  GatewayClientOptions options = {}, QObject* parent = nullptr);
    ~GatewayClient() override;

    GatewayStatus status() const;
    // From the server's "ready"; nothing before the first one.
    std::optional<int> maxStreams() const;
    // The close code of the last socket; nothing when it ended without one.
    std::optional<int> lastCloseCode() const;
    double heartbeatSeconds() const;
    // The highest inbox id processed, if any.
    std::optional<QString> cursor() const;
    QStringList wantedTopics() const;

    // Clears the closed mark and opens unless an opening or socket exists.
    [[nodiscard]] QCoro::Task<void> connect();
    // Closes with 1000, fails pending operations with "gateway closed"; nothing
    // reopens until connect().
    [[nodiscard]] QCoro::Task<void> close();
    // close(), then the four signals go quiet for good.
    [[nodiscard]] QCoro::Task<void> dispose();
    // Drops a silent socket, or runs a pending retry at once.
    void wake();
    // Reads one text frame as if the socket had delivered it (fuzzing, tests). Answers how many
    // frames were still waiting when it came (behind a large one, or past the turn's time).
    qsizetype receiveFrameForTesting(const QString& text);

    void subscribe(const QStringList& topics, ParamsBuilder params = {});
    void unsubscribe(const QStringList& topics);

    // `data` is the chat message body with a non-empty string "id"; `sentFor`
    // is the account the caller sends for and must be the socket's account.
    // Throws GatewaySendException.
    [[nodiscard]] QCoro::Task<GatewaySendResult> send(Json data, std::optional<QString> sentFor,
                                                      std::optional<QString> idempotencyKey = {});
    // Completes when the server applied the receipt. Throws GatewaySendException.
    [[nodiscard]] QCoro::Task<void> receipt(QString roomId, QString kind, GatewayReceiptOptions options = {});

    // One frame each when open; nothing otherwise.
    void presence(std::optional<QString> activeChatId, QString deviceId, std::optional<QString> documentId,
                  bool foreground, bool idle, bool inCall);
    void typing(QString roomId, bool isTyping, std::optional<QString> audience = {});
    // True when the frame was written to an open socket.
    bool stream(QString topic, Json data);

Q_SIGNALS:
    // The four event streams. `statuses` carries changes only.
    void messages(const tolvik::GatewayMessage& message);
    void statuses(tolvik::GatewayStatus status);
    void snapshots(const tolvik::GatewayStateSnapshot& snapshot);
    void denied(const tolvik::GatewayDenial& denial);

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
