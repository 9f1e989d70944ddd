#pragma once

#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace tolvik {

// Decides whether the person at the computer is idle, from their own input.
// The process-wide watcher takes key and pointer input from an application-wide
// event filter and the application's return to the foreground; a terminal
// watcher takes input only from its owner's sawInput/sawInputElsewhere calls.
class IdleWatcher : public QObject
{
public:
    static constexpr qint64 kProcessIdleAfterMs = 600'000;
    static constexpr qint64 kTerminalIdleAfterMs = 120'000;

    static IdleWatcher& instance();
    static std::unique_ptr<IdleWatcher> forTerminal();

    ~IdleWatcher() override;

    bool idle() const { return _idle; }
    bool isWatching() const { return _watching; }
    bool isTerminal() const { return _terminal; }

    // Adds a listener, called on every change of idle(), and starts watching.
    // The remover may be called more than once; the last removal resets.
    std::function<void()> watch(std::function<void()> listener);
    // Input meant for what this watcher watches (only counts while watching).
    void sawInput();
    // The person acted somewhere else: idle at once (only while watching).
    void sawInputElsewhere();
    // Stops watching and forgets the listeners, without telling them.
    void reset();
    // The application came back to the foreground (or left it).
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IdleWatcher(qint64 idleAfterMs, bool terminal);

    void arm();
    void setIdle(bool idle);
    void sawThePerson();
    void installHooks();
    void removeHooks();

    qint64 _idleAfterMs;
    bool _terminal;
    bool _idle;
    bool _watching = false;
    bool _hooked = false;
    quint64 _nextListenerId = 0;
    std::map<quint64, std::function<void()>> _listeners;
    TimerHandle _timer;
    AliveToken _alive;
    QMetaObject::Connection _stateConnection;
};

} // namespace tolvik
