#include "providers/agents/browser_extension_pairing.h"

#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/browser_bridge/browser_bridge_pairing.h"

namespace tolvik {

BrowserExtensionPairing::BrowserExtensionPairing(BrowserBridgeLocalServer* server) : _server(server) {}

std::shared_ptr<BrowserExtensionPairing> BrowserExtensionPairing::onThisComputer()
{
    return std::make_shared<BrowserExtensionPairing>(&BrowserBridgeLocalServer::instance());
}

QCoro::Task<bool> BrowserExtensionPairing::hasSecret() const
{
    const std::optional<QString> secret = co_await BrowserBridgePairing::storedSecret();
    co_return secret.has_value();
}

QCoro::Task<std::optional<QString>> BrowserExtensionPairing::renew()
{
    QPointer<BrowserBridgeLocalServer> server = _server;
    std::optional<QString> secret = co_await BrowserBridgePairing::renew();
    if (secret && server)
        server->dropExtension();
    co_return secret;
}

} // namespace tolvik
