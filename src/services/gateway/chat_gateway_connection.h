#pragma once

#include "services/gateway/gateway_types.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class GatewayClient;
struct GatewayClientOptions;

// What the facade uses of one connection: the client in production, a
// scriptable stand-in in tests.
class ChatGatewayConnection
{
public:
    // The four event streams. Setting empty sinks cancels the subscriptions.
    struct Sinks
    {
        std::function<void(const GatewayMessage&)> message;
        std::function<void(GatewayStatus)> status;
        std::function<void(const GatewayStateSnapshot&)> snapshot;
        std::function<void(const GatewayDenial&)> denied;
    };

    virtual ~ChatGatewayConnection() = default;

    virtual void setSinks(Sinks sinks) = 0;
    virtual GatewayStatus status() const = 0;
    virtual std::optional<int> lastCloseCode() const = 0;
    [[nodiscard]] virtual QCoro::Task<void> connect() = 0;
    [[nodiscard]] virtual QCoro::Task<void> dispose() = 0;
    virtual void subscribe(const QStringList& topics, std::function<Json()> params) = 0;
    virtual void unsubscribe(const QStringList& topics) = 0;
    virtual bool stream(const QString& topic, const Json& data) = 0;
    virtual void presence(std::optional<QString> activeChatId, QString deviceId, std::optional<QString> documentId,
                          bool foreground, bool idle, bool inCall) = 0;
    virtual void wake() = 0;
    // The real client, for services that send through it directly; nullptr in tests.
    virtual GatewayClient* client() { return nullptr; }
};

// Makes the connection of one user (none when nobody is signed in).
using ChatGatewayConnectionFactory =
    std::function<std::unique_ptr<ChatGatewayConnection>(const QString& backendUrl, const std::optional<QString>& userId)>;

// The production factory: a GatewayClient with the user's cursor store.
std::unique_ptr<ChatGatewayConnection> makeGatewayClientConnection(const QString& backendUrl,
                                                                   const std::optional<QString>& userId);
// The same with chosen client options (a token source in tests).
std::unique_ptr<ChatGatewayConnection> makeGatewayClientConnection(const QString& backendUrl,
                                                                   const std::optional<QString>& userId,
                                                                   const GatewayClientOptions& options);

} // namespace tolvik
