#include "core/startup/app_ready_gate.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace tolvik {
namespace {

std::unique_ptr<AppReadyGate>& appReadyGateSlot()
{
    static std::unique_ptr<AppReadyGate> slot;
    return slot;
}

} // namespace

AppReadyGate& AppReadyGate::instance()
{
    auto& slot = appReadyGateSlot();
    if (!slot)
        slot.reset(new AppReadyGate());
    return *slot;
}

void AppReadyGate::resetForTesting()
{
    appReadyGateSlot().reset();
}

AppReadyGate::AppReadyGate()
{
    QPointer<AppReadyGate> self(this);
    _chatListWatchdog = Scheduler::instance().singleShot(kWatchdogMs, [self] {
        if (self)
            self->markChatListAttempted();
    });
    _ownerWatchdog = Scheduler::instance().singleShot(kWatchdogMs, [self] {
        if (self)
            self->markOwnerResolved();
    });
}

void AppReadyGate::markRouterReady()
{
    if (_routerReady)
        return;
    _routerReady = true;
    checkReady();
    checkLocalReady();
}

void AppReadyGate::markAuthResolved()
{
    if (_authResolved)
        return;
    _authResolved = true;
    checkReady();
}

void AppReadyGate::markChatListAttempted()
{
    _chatListWatchdog.cancel();
    if (_chatListAttempted)
        return;
    _chatListAttempted = true;
    checkReady();
}

void AppReadyGate::markBootstrapComplete()
{
    if (_bootstrapComplete)
        return;
    _bootstrapComplete = true;
    Q_EMIT bootstrapCompleted();
    checkReady();
    checkLocalReady();
}

void AppReadyGate::markOwnerResolved()
{
    _ownerWatchdog.cancel();
    if (_ownerResolved)
        return;
    _ownerResolved = true;
    checkLocalReady();
}

void AppReadyGate::checkReady()
{
    if (_ready || !(_routerReady && _authResolved && _chatListAttempted && _bootstrapComplete))
        return;
    _ready = true;
    Q_EMIT becameReady();
}

void AppReadyGate::checkLocalReady()
{
    if (_localReady || !(_routerReady && _bootstrapComplete && _ownerResolved))
        return;
    _localReady = true;
    Q_EMIT becameLocalReady();
}

QCoro::Task<> AppReadyGate::ready()
{
    if (_ready)
        co_return;
    auto signal = qCoro(this, &AppReadyGate::becameReady);
    co_await signal;
}

QCoro::Task<> AppReadyGate::localReady()
{
    if (_localReady)
        co_return;
    auto signal = qCoro(this, &AppReadyGate::becameLocalReady);
    co_await signal;
}

} // namespace tolvik
