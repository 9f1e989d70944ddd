#include "services/sync/sync_coordinator.h"

#include "services/gateway/chat_gateway.h"
#include "services/sync/connectivity_monitor.h"
#include "services/sync/prefetch_service.h"
#include "services/sync/telemetry.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QGuiApplication>
#include <QPointer>

namespace tolvik {

SyncCoordinator::SyncCoordinator(Hooks hooks, QObject* parent) : QObject(parent), _hooks(std::move(hooks))
{
    Q_ASSERT(_hooks.prefetch && _hooks.wake && _hooks.onGatewayReconnect);
}

SyncCoordinator::~SyncCoordinator()
{
    if (_removeReconnect)
        _removeReconnect();
    if (_removeTeardown)
        _removeTeardown();
    _debounce.cancel();
}

void SyncCoordinator::initialize(ConnectivityMonitor* connectivity)
{
    if (_initialized)
        return;
    _initialized = true;
    if (connectivity) {
        connect(connectivity, &ConnectivityMonitor::onlineChanged, this,
                [this](bool previous, bool online) { onConnectivityChange(previous, online); });
    }
    const QPointer<SyncCoordinator> self(this);
    _removeReconnect = _hooks.onGatewayReconnect([self] {
        if (self)
            self->onGatewayReconnect();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
    }
}

void SyncCoordinator::triggerIncremental(const QString& reason)
{
    _debounce.cancel();
    _pendingReason = reason;
    const QPointer<SyncCoordinator> self(this);
    _debounce = Scheduler::instance().singleShot(kDebounceMs, [self] {
        if (self)
            self->fire();
    });
}

void SyncCoordinator::resetForSignOut()
{
    _debounce.cancel();
    _pendingReason.reset();
}

void SyncCoordinator::fire()
{
    const QString reason = _pendingReason.value_or(QString());
    _pendingReason.reset();
    Telemetry::recordCoordinatorTrigger(reason);
    try {
        _hooks.prefetch();
    } catch (...) {
        logCaughtFailure(logCategory("sync"), "starting a prefetch");
    }
}

void SyncCoordinator::onGatewayReconnect()
{
    triggerIncremental(QStringLiteral("reconnect"));
}

void SyncCoordinator::onAuthChange(std::optional<bool> previous, bool isAuthenticated)
{
    if (previous && !*previous && isAuthenticated)
        triggerIncremental(QStringLiteral("login"));
}

void SyncCoordinator::onWorkspaceChange(const std::optional<QString>& previous, const QString& workspace)
{
    if (previous && *previous != workspace)
        triggerIncremental(QStringLiteral("workspace-switch"));
}

void SyncCoordinator::onConnectivityChange(std::optional<bool> previous, bool online)
{
    if (previous && !*previous && online) {
        try {
            _hooks.wake();
        } catch (...) {
            logCaughtFailure(logCategory("sync"), "waking the gateway");
        }
    }
}

void SyncCoordinator::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    try {
        _hooks.wake();
    } catch (...) {
        logCaughtFailure(logCategory("sync"), "waking the gateway");
    }
}

} // namespace tolvik
