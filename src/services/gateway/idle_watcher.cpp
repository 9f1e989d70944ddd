#include "services/gateway/idle_watcher.h"

#include "services/gateway/chat_gateway_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>

#include <vector>

namespace tolvik {

namespace {
// Pointer input that shows a person at work; hovering does not.
bool idleWatcherCountsPointer(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    case QEvent::TabletMove:
        return static_cast<const QTabletEvent*>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}
} // namespace

IdleWatcher::IdleWatcher(qint64 idleAfterMs, bool terminal)
    : _idleAfterMs(idleAfterMs), _terminal(terminal), _idle(terminal)
{
}

IdleWatcher::~IdleWatcher()
{
    _alive.invalidate();
    _timer.cancel();
    removeHooks();
}

IdleWatcher& IdleWatcher::instance()
{
    static IdleWatcher* watcher = new IdleWatcher(kProcessIdleAfterMs, false);
    return *watcher;
}

std::unique_ptr<IdleWatcher> IdleWatcher::forTerminal()
{
    return std::unique_ptr<IdleWatcher>(new IdleWatcher(kTerminalIdleAfterMs, true));
}

std::function<void()> IdleWatcher::watch(std::function<void()> listener)
{
    const quint64 id = ++_nextListenerId;
    _listeners.emplace(id, std::move(listener));
    if (!_watching) {
        _watching = true;
        if (!_terminal) {
            installHooks();
            arm();
        }
    }
    const AliveGuard alive = _alive.guard();
    return [this, alive, id] {
        if (!alive)
            return;
        if (_listeners.erase(id) > 0 && _listeners.empty())
            reset();
    };
}

void IdleWatcher::sawInput()
{
    if (_watching)
        sawThePerson();
}

void IdleWatcher::sawInputElsewhere()
{
    if (!_watching)
        return;
    _timer.cancel();
    setIdle(true);
}

void IdleWatcher::reset()
{
    _timer.cancel();
    if (_watching && !_terminal)
        removeHooks();
    _watching = false;
    _idle = _terminal;
    _listeners.clear();
}

void IdleWatcher::applicationStateChanged(Qt::ApplicationState state)
{
    if (_watching && state == Qt::ApplicationActive)
        sawThePerson();
}

bool IdleWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (_watching && !_terminal) {
        if (event->type() == QEvent::KeyPress || idleWatcherCountsPointer(event))
            sawThePerson();
    }
    // Never consumes the event.
    return QObject::eventFilter(watched, event);
}

void IdleWatcher::arm()
{
    _timer.cancel();
    const AliveGuard alive = _alive.guard();
    _timer = Scheduler::instance().singleShot(_idleAfterMs, [this, alive] {
        if (!!alive)
            setIdle(true);
    });
}

void IdleWatcher::setIdle(bool idle)
{
    if (idle == _idle)
        return;
    _idle = idle;
    std::vector<std::function<void()>> listeners;
    listeners.reserve(_listeners.size());
    for (const auto& [id, fn] : _listeners)
        listeners.push_back(fn);
    for (const auto& fn : listeners)
        runGatewayGuarded("idle listener", fn);
}

void IdleWatcher::sawThePerson()
{
    setIdle(false);
    arm();
}

void IdleWatcher::installHooks()
{
    if (_hooked)
        return;
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        _stateConnection = connect(gui, &QGuiApplication::applicationStateChanged, this,
                                   &IdleWatcher::applicationStateChanged);
    _hooked = true;
}

void IdleWatcher::removeHooks()
{
    if (!_hooked)
        return;
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    disconnect(_stateConnection);
    _hooked = false;
}

} // namespace tolvik
