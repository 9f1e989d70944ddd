#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/auth/google_auth_service.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AccountSession;
struct InboxEvent;

// What the Google pages and the connectors state drive: reading, connecting,
// disconnecting and switching the user's Google accounts. The default goes
// through GoogleAuthService; tests give a fake.
class GoogleConnections
{
public:
    virtual ~GoogleConnections() = default;
    // Never throws in the default: a failed read carries `error`.
    [[nodiscard]] virtual QCoro::Task<GoogleConnectionState> read() = 0;
    // False when the user cancelled the Google step.
    [[nodiscard]] virtual QCoro::Task<bool> connect(QStringList apps, std::optional<QString> teamId = std::nullopt,
                                                    std::optional<QString> account = std::nullopt) = 0;
    // An empty address: every Google account of the user, and this device's Google sign-in.
    [[nodiscard]] virtual QCoro::Task<void> disconnect(QString googleEmail) = 0;
    [[nodiscard]] virtual QCoro::Task<GoogleAppsChange> setApps(QString googleEmail, std::optional<bool> gmail,
                                                                std::optional<bool> calendar,
                                                                std::optional<bool> drive) = 0;
};

// The account's Google connections (its session's service); without a session (null), over the
// process's sign-in, for holders not yet given their account's.
std::shared_ptr<GoogleConnections> googleAuthConnections(AccountSession* session);
// The same over a given service (tests, and holders made for one service).
std::shared_ptr<GoogleConnections> googleConnectionsOver(std::shared_ptr<GoogleAuthService> service);

// The connection as a page shows it: loading until the first read ended,
// then the value (a failed read: the empty state with `error`). A reload
// keeps the last value on show.
struct GoogleConnectionView
{
    bool loading = true;
    GoogleConnectionState value;

    bool operator==(const GoogleConnectionView& other) const = default;
};

class GoogleConnectionNotifier final : public StateNotifier<GoogleConnectionView>
{
public:
    // What "Failed to connect: " is followed by: a Google step's own message, else the failed
    // call's sentence (the server's message, the offline sentence or the fallback).
    static QString connectFailureText(const std::exception_ptr& error);
    // What "Failed to disconnect: " is followed by: the error's own text.
    static QString disconnectFailureText(const std::exception_ptr& error);
    using IntegrationEvents = std::function<std::function<void()>(std::function<void(InboxEvent)>)>;

    explicit GoogleConnectionNotifier(std::shared_ptr<GoogleConnections> connections);
    ~GoogleConnectionNotifier() override;

    // Shared, so work started through them outlives the holder.
    std::shared_ptr<GoogleConnections> connections() const { return _connections; }
    // Reads again; the last value stays on show meanwhile.
    void invalidate();
    // Whose connection it is. Another user than before empties it at once
    // and reads again: one account's Google accounts never show for another.
    void setUser(std::optional<QString> userId);
    // The value once no read is under way (the newest read's, when one is).
    [[nodiscard]] QCoro::Task<GoogleConnectionState> settledValue();
    bool isReading() const { return _reading; }

    // Reads again on each "integration.connected" for "google" and after each
    // reconnection of the gateway. Empty members: no events, no reconnects.
    struct Follow
    {
        IntegrationEvents events;
        GatewayConnectHook onReconnect;
    };
    void follow(Follow sources = {});

protected:
    void onDispose() override;

private:
    [[nodiscard]] QCoro::Task<void> load(quint64 generation);

    std::shared_ptr<GoogleConnections> _connections;
    quint64 _generation = 0;
    bool _reading = false;
    std::optional<std::optional<QString>> _user; // none until first told
    std::vector<Completer<GoogleConnectionState>> _waiting;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
};

// Follows the signed-in user, Google's connect events and the gateway's reconnections.
extern const Provider<GoogleConnectionNotifier> googleConnectionProvider;

} // namespace tolvik
