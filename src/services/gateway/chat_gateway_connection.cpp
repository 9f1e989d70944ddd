#include "services/gateway/chat_gateway_connection.h"

#include "services/gateway/gateway_client.h"
#include "services/gateway/gateway_cursor_store.h"

#include <QObject>

namespace tolvik {

namespace {
class GatewayClientConnection final : public ChatGatewayConnection
{
public:
    GatewayClientConnection(const QString& backendUrl, const std::optional<QString>& userId,
                            const GatewayClientOptions& options)
        : _client(std::make_unique<GatewayClient>(backendUrl, std::make_shared<SharedPrefsGatewayCursorStore>(userId),
                                                  options))
    {
    }
    ~GatewayClientConnection() override { dropConnections(); }

    void setSinks(Sinks sinks) override
    {
        dropConnections();
        GatewayClient* c = _client.get();
        if (sinks.message)
            _connections.push_back(QObject::connect(c, &GatewayClient::messages, c, sinks.message));
        if (sinks.status)
            _connections.push_back(QObject::connect(c, &GatewayClient::statuses, c, sinks.status));
        if (sinks.snapshot)
            _connections.push_back(QObject::connect(c, &GatewayClient::snapshots, c, sinks.snapshot));
        if (sinks.denied)
            _connections.push_back(QObject::connect(c, &GatewayClient::denied, c, sinks.denied));
    }
    GatewayStatus status() const override { return _client->status(); }
    std::optional<int> lastCloseCode() const override { return _client->lastCloseCode(); }
    QCoro::Task<void> connect() override { return _client->connect(); }
    QCoro::Task<void> dispose() override { return _client->dispose(); }
    void subscribe(const QStringList& topics, std::function<Json()> params) override
    {
        _client->subscribe(topics, std::move(params));
    }
    void unsubscribe(const QStringList& topics) override { _client->unsubscribe(topics); }
    bool stream(const QString& topic, const Json& data) override { return _client->stream(topic, data); }
    void presence(std::optional<QString> activeChatId, QString deviceId, std::optional<QString> documentId,
                  bool foreground, bool idle, bool inCall) override
    {
        _client->presence(std::move(activeChatId), std::move(deviceId), std::move(documentId), foreground, idle,
                          inCall);
    }
    void wake() override { _client->wake(); }
    GatewayClient* client() override { return _client.get(); }

private:
    void dropConnections()
    {
        for (const auto& c : _connections)
            QObject::disconnect(c);
        _connections.clear();
    }

    std::unique_ptr<GatewayClient> _client;
    std::vector<QMetaObject::Connection> _connections;
};
} // namespace

std::unique_ptr<ChatGatewayConnection> makeGatewayClientConnection(const QString& backendUrl,
                                                                   const std::optional<QString>& userId)
{
    return std::make_unique<GatewayClientConnection>(backendUrl, userId, GatewayClientOptions{});
}

std::unique_ptr<ChatGatewayConnection> makeGatewayClientConnection(const QString& backendUrl,
                                                                   const std::optional<QString>& userId,
                                                                   const GatewayClientOptions& options)
{
    return std::make_unique<GatewayClientConnection>(backendUrl, userId, options);
}

} // namespace tolvik
