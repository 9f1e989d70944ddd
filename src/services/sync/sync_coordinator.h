#pragma once

#include "utils/time/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class ConnectivityMonitor;

// Decides when to prefetch: after sign-in, a workspace switch or a gateway
// reconnect, debounced by 2 s so a burst gives one run reported with the last
// reason. Wakes the realtime gateway when the network returns or the
// application becomes active again. Never throws.
class SyncCoordinator : public QObject
{
public:
    static constexpr qint64 kDebounceMs = 2000;

    // All three are required.
    struct Hooks
    {
        // Starts a prefetch run without waiting.
        std::function<void()> prefetch;
        // Asks the realtime gateway to wake.
        std::function<void()> wake;
        // Registers a hook run at every gateway (re)connect; answers its remover.
        std::function<std::function<void()>(std::function<void()>)> onGatewayReconnect;
    };

    explicit SyncCoordinator(Hooks hooks, QObject* parent = nullptr);
    // The session's, over its gateway and prefetch; a scheduled prefetch is dropped at sign-out.
    static SyncCoordinator& of(AccountSession& session);
    ~SyncCoordinator() override;

    // First call only: follows connectivity (nullptr: none), the gateway's
    // reconnects and the application's activation. Nothing fires for the
    // values current at set-up. Sign-in and workspace changes are handed in by
    // their owners through onAuthChange and onWorkspaceChange.
    void initialize(ConnectivityMonitor* connectivity);
    bool isInitialized() const { return _initialized; }

    // A prefetch 2 s from now, replacing any scheduled one.
    void triggerIncremental(const QString& reason);

    void onGatewayReconnect();
    // "login" when the user becomes signed in (a first state triggers nothing).
    void onAuthChange(std::optional<bool> previous, bool isAuthenticated);
    // "workspace-switch" when a known workspace changes to another.
    void onWorkspaceChange(const std::optional<QString>& previous, const QString& workspace);
    // Back online after being offline: wake the gateway (its reconnect then prefetches).
    void onConnectivityChange(std::optional<bool> previous, bool online);
    // Active again: wake the gateway.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Sign-out: drops a scheduled prefetch (the set-up stays).
    void resetForSignOut();

    std::optional<QString> pendingReason() const { return _pendingReason; }

private:
    void fire();

    Hooks _hooks;
    std::function<void()> _removeReconnect;
    std::function<void()> _removeTeardown;
    bool _initialized = false;
    TimerHandle _debounce;
    std::optional<QString> _pendingReason;
};

} // namespace tolvik
