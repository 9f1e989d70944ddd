#pragma once

#include "dev_backend_settings.h"
#include "event_hub.h"
#include "json_util.h"
#include "presence_board.h"
#include "request_body.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QObject>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace tolvik::devbackend {

class AuthService;
class ChatService;
struct ChatRefusal;
class Store;

// A family of topics the stand-in serves itself (the live terminal streams): who may join, what
// a join is told (given the join's parameters) and what clients stream on them.
class LiveTopicServer
{
public:
    virtual ~LiveTopicServer() = default;
    virtual bool serves(const QString& topic) const = 0;
    virtual bool mayJoin(const QString& userId, const QString& topic) = 0;
    // The messages ("msg" data) for the joining connection alone, in order.
    virtual QList<Json> joined(const QString& userId, const QString& topic, const Json& params) = 0;
    // `data` as the client sent it: its key reads are noted for the contract record.
    virtual void streamed(const QString& userId, const QString& topic, const RequestBody& data) = 0;
    // A join refused as busy (denied and named in "busy"); asked only of joins it may make.
    virtual bool busy(const QString& userId, const QString& topic)
    {
        Q_UNUSED(userId);
        Q_UNUSED(topic);
        return false;
    }
};

// The realtime gateway at "/ws/v1/stream": one socket per signed-in client,
// authenticated by the "bearer" subprotocol and the token offered beside it.
class Gateway : public QObject, public LiveDelivery
{
    Q_OBJECT
public:
    Gateway(Store& store, AuthService& auth, ChatService& chat, EventHub& hub, const DevBackendSettings& settings,
            QObject* parent = nullptr);
    ~Gateway() override;

    // Takes the socket over: checks the token, then says "ready".
    void accept(QWebSocket* socket);

    void deliverToUser(const QString& userId, const QString& topic, const Json& data) override;
    void deliverToTopic(const QString& topic, const Json& data) override;

    // Test hooks.
    int socketCount(const QString& userId) const;
    int pushFrame(const QString& userId, const Json& frame);
    void setAcknowledgeSends(bool acknowledge) { _acknowledgeSends = acknowledge; }
    // Each served family of topics; the first server that serves a topic answers for it.
    void addLiveTopicServer(LiveTopicServer* server) { _liveTopicServers.append(server); }
    // Frames to a user for which this answers false are lost on the way, as on
    // a flaky link; the socket stays up. Empty: every frame goes out.
    using OutgoingFilter = std::function<bool(const QString& userId, const Json& frame)>;
    void setOutgoingFilter(OutgoingFilter filter) { _outgoingFilter = std::move(filter); }
    // While false, receipts are taken in silence (neither "receipt.ack" nor "err").
    void setAcknowledgeReceipts(bool acknowledge) { _acknowledgeReceipts = acknowledge; }
    int closeSockets(const QString& userId, int code, const QString& reason);
    // Closes with 4004 the user's sockets whose session has ended (a sign-out elsewhere), as the
    // service's gateway does; answers how many.
    int closeEndedSessions(const QString& userId);
    // Ends subscriptions from the server side ("unsubscribed").
    int revokeTopic(const QString& userId, const QString& topic);
    QStringList subscriptions(const QString& userId) const;
    // Presence derived from the devices' frames (and the chosen status).
    PresenceBoard& presence() { return _presence; }
    // Every frame clients sent, in order, with the sender's user id.
    QList<QPair<QString, Json>> receivedFrames() const { return _received; }

Q_SIGNALS:
    void clientReady(const QString& userId);
    void frameReceived(const QString& userId, const QByteArray& frame);

private:
    struct Connection;
    void handleText(Connection* connection, const QString& text);
    // The frame's status for the contract record: 200, a refusal's, or 0 for an op no handler serves.
    int dispatch(Connection* connection, const RequestBody& frame);
    void handleResume(Connection* connection, const RequestBody& frame);
    void handleSub(Connection* connection, const RequestBody& frame);
    void handleUnsub(Connection* connection, const RequestBody& frame);
    std::optional<ChatRefusal> handleSend(Connection* connection, const RequestBody& frame);
    std::optional<ChatRefusal> handleReceipt(Connection* connection, const RequestBody& frame);
    void handleStream(Connection* connection, const RequestBody& frame);
    void sendSnapshot(Connection* connection);
    void write(Connection* connection, const Json& frame);
    void drop(QWebSocket* socket);
    bool mayRead(const QString& userId, const QString& topic) const;

    Store& _store;
    AuthService& _auth;
    ChatService& _chat;
    EventHub& _hub;
    PresenceBoard _presence;
    const DevBackendSettings& _settings;
    bool _acknowledgeSends = true;
    LiveTopicServer* liveTopicServer(const QString& topic) const;

    QList<LiveTopicServer*> _liveTopicServers;
    OutgoingFilter _outgoingFilter;
    bool _acknowledgeReceipts = true;
    std::vector<std::unique_ptr<Connection>> _connections;
    QList<QPair<QString, Json>> _received;
};

} // namespace tolvik::devbackend
