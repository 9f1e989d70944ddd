#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class BrowserBridgeLocalServer;

// The browser extension's pairing on this computer: the secret the extension must show (kept in the
// keychain) and the bridge server that lets it in.
class BrowserExtensionPairing
{
public:
    explicit BrowserExtensionPairing(BrowserBridgeLocalServer* server);

    // Over the process's bridge server.
    static std::shared_ptr<BrowserExtensionPairing> onThisComputer();

    // Whether a secret is stored (no keychain: none is).
    [[nodiscard]] QCoro::Task<bool> hasSecret() const;
    // A new secret, replacing the old one, and the extension connected now dropped; none (and the
    // extension left as it is) when the keychain could not store it.
    [[nodiscard]] QCoro::Task<std::optional<QString>> renew();

private:
    QPointer<BrowserBridgeLocalServer> _server;
};

} // namespace tolvik
