#pragma once

#include "utils/time/clock.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace tolvik {

// When the main window's start has gone far enough for work that needs a
// navigator and data. Full readiness: router, saved session, first chat list
// attempt, offline bootstrap. Local readiness: router, offline bootstrap,
// owner of the local data. Two 15 s watchdogs stand in for the chat list and
// the owner if they never report. Never reset (also not on sign-out): it is
// about the window's start, not the user.
class AppReadyGate : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kWatchdogMs = 15000;

    // Created on first use; creation starts both watchdogs.
    static AppReadyGate& instance();
    static void resetForTesting();

    void markRouterReady();
    void markAuthResolved();
    void markChatListAttempted();
    void markBootstrapComplete();
    void markOwnerResolved();

    bool isBootstrapComplete() const { return _bootstrapComplete; }
    bool isReady() const { return _ready; }
    bool isLocalReady() const { return _localReady; }

    // Complete at once when the level has been reached.
    [[nodiscard]] QCoro::Task<> ready();
    [[nodiscard]] QCoro::Task<> localReady();

Q_SIGNALS:
    // Each fires exactly once.
    void becameReady();
    void becameLocalReady();
    void bootstrapCompleted();

private:
    AppReadyGate();
    void checkReady();
    void checkLocalReady();

    bool _routerReady = false;
    bool _authResolved = false;
    bool _chatListAttempted = false;
    bool _bootstrapComplete = false;
    bool _ownerResolved = false;
    bool _ready = false;
    bool _localReady = false;
    TimerHandle _chatListWatchdog;
    TimerHandle _ownerWatchdog;
};

} // namespace tolvik
