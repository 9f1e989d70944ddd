#pragma once

#include "services/gateway/chat_gateway_connection.h"
#include "services/gateway/gateway_types.h"
#include "utils/time/instant.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tolvik {

class GatewayClient;

enum class GatewayRefusal { denied, busy, revoked };

// A message handler. Handlers are known by identity: passing the same handler
// twice for one topic registers it once.
using GatewayHandler = std::shared_ptr<const std::function<void(const GatewayMessage&)>>;
GatewayHandler makeGatewayHandler(std::function<void(const GatewayMessage&)> fn);

// The process-wide facade of the realtime gateway: owns the signed-in user's
// connection (made by the first listen), keeps per-topic handlers and subscribes
// a topic while it has one, passes refusals, openings and losses to hooks, hands
// a reconnect's replayed inbox entries to late listeners, and resets at sign-out.
// Every registration returns a remover that may be called more than once.
class ChatGateway
{
public:
    using Remover = std::function<void()>;
    using Hook = std::function<void()>;
    using TopicHandler = std::function<void(const QString& type, const QString& scope, const Json& data)>;

    static constexpr int kCatchUpBufferLimit = 500;
    static constexpr qint64 kHandOverWindowMs = 60'000;
    static constexpr qint64 kSnapshotFreshMs = 15'000;

    using UserIdSource = std::function<std::optional<QString>()>;

    // `userId`: whom the connections speak as (an account session: its bound user); none: nobody,
    // the connection opens without a user. An empty factory makes GatewayClients.
    explicit ChatGateway(ChatGatewayConnectionFactory factory = {}, UserIdSource userId = {});
    ~ChatGateway();
    ChatGateway(const ChatGateway&) = delete;
    ChatGateway& operator=(const ChatGateway&) = delete;

    // Where connections come from; empty restores the GatewayClient. Also takes
    // the user id (empty: the one given at construction).
    void setConnectionFactory(ChatGatewayConnectionFactory factory);
    void setUserIdSource(UserIdSource source);
    // The user the next connection speaks as.
    std::optional<QString> userId() const;

    Remover listen(const QString& topic, GatewayHandler handler, std::function<Json()> params = {});
    Remover listen(const QString& topic, std::function<void(const GatewayMessage&)> handler,
                   std::function<Json()> params = {});
    Remover listenTopic(const QString& topic, TopicHandler handler);
    Remover listenInbox(const QString& userId, TopicHandler handler);
    static QString inboxTopic(const QString& userId);

    Remover onOpen(Hook hook);
    Remover onReconnect(Hook hook);
    Remover onClose(Hook hook);
    // Every status of the current connection; closed when a reset drops it.
    Remover onStatus(std::function<void(GatewayStatus)> hook);
    // The current connection's status (closed without one).
    GatewayStatus status() const;
    Remover onDenied(const QString& topic, std::function<void(GatewayRefusal)> handler);

    bool stream(const QString& topic, const Json& data);
    void sendPresence(std::optional<QString> activeChatId, QString deviceId, std::optional<QString> documentId,
                      bool foreground, bool idle, bool inCall);
    void wake();
    bool isConnected() const;
    std::optional<int> lastCloseCode() const;
    int openCount() const { return _openCount; }
    // The current client (nullptr before the first listen, after a reset, or in tests).
    GatewayClient* client() const;
    bool hasConnection() const { return _connection != nullptr; }

    // Sign-out and account switch: forgets the connection, handlers, kept topics
    // and replay buffer; hooks and openCount stay.
    [[nodiscard]] QCoro::Task<void> reset();

    // One slot for the server's latest state snapshot.
    void holdStateSnapshot(const GatewayStateSnapshot& snapshot, std::optional<Instant> at = std::nullopt);
    // Empties the slot; gives the snapshot only when held at most 15 s ago.
    std::optional<GatewayStateSnapshot> takeStateSnapshot();

private:
    struct HookSet
    {
        std::map<quint64, Hook> hooks;
        // Runs every hook held when the round began and still held when its turn comes: a hook
        // may remove others (its holder going away), and a removed hook's owner may be gone.
        void runEach(const char* where) const;
    };

    ChatGatewayConnection& ensureConnection();
    void handleStatus(ChatGatewayConnection* connection, GatewayStatus status);
    void notifyStatus(GatewayStatus status);
    void handleMessage(const GatewayMessage& message);
    void handleDenial(const GatewayDenial& denial);
    void keepForCatchUp(const GatewayMessage& message);
    void handOverCatchUp(const QString& topic, const GatewayHandler& handler);
    bool isRegistered(const QString& topic, const GatewayHandler& handler) const;
    Remover addHook(HookSet& set, Hook hook);

    ChatGatewayConnectionFactory _factory;
    UserIdSource _constructedUserIdSource;
    UserIdSource _userIdSource;
    std::unique_ptr<ChatGatewayConnection> _connection;
    bool _connectionWasOpen = false;
    bool _retriedSinceOpen = false;
    int _openCount = 0;
    quint64 _nextId = 0;
    // Bumped at every reset: removers of an earlier connection leave the new one alone.
    quint64 _epoch = 0;
    HookSet _openHooks;
    HookSet _reconnectHooks;
    HookSet _closeHooks;
    std::map<quint64, std::function<void(GatewayStatus)>> _statusHooks;
    std::map<QString, std::vector<GatewayHandler>> _handlers;
    std::map<QString, std::map<quint64, std::function<void(GatewayRefusal)>>> _refusalHandlers;
    std::set<QString> _keptTopics;
    std::map<QString, std::vector<GatewayMessage>> _catchUpBuffer;
    std::optional<Instant> _bufferStart;
    bool _buffering = false;
    std::optional<std::pair<GatewayStateSnapshot, Instant>> _snapshot;
    AliveToken _alive;
};

} // namespace tolvik
