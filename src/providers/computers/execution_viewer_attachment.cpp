#include "providers/computers/execution_viewer_attachment.h"

#include "services/calls/call_surfaces.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointerEvent>
#include <QTimer>

#include <optional>
#include <utility>

namespace tolvik {

ExecutionViewerAttachment::ExecutionViewerAttachment(Config config, QObject* parent)
    : QObject(parent)
    , _config(std::move(config))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _stateConnection = connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && _session)
                _session->settle(true);
        });
    }
    if (_config.calls) {
        _stopCallListening = _config.calls->addOverlayListener([this](CallOverlayState) {
            if (_session)
                _session->useChanged();
        });
    }
}

ExecutionViewerAttachment::~ExecutionViewerAttachment()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    disconnect(_stateConnection);
    if (auto stop = std::exchange(_stopCallListening, nullptr))
        stop();
    detach();
}

TerminalSession* ExecutionViewerAttachment::session() const
{
    return _session.data();
}

void ExecutionViewerAttachment::setPool(TerminalSessionPool* pool)
{
    if (pool == _pool && _poolAlive)
        return;
    detach();
    _pool = pool;
    _poolAlive = pool ? pool->aliveGuard() : AliveGuard();
    attach();
}

void ExecutionViewerAttachment::setExecutionId(const QString& executionId)
{
    if (executionId == _executionId)
        return;
    detach();
    _executionId = executionId;
    Q_EMIT executionChanged();
    attach();
}

void ExecutionViewerAttachment::setShown(bool shown)
{
    if (shown == _shown)
        return;
    _shown = shown;
    if (_session)
        _session->useChanged();
}

void ExecutionViewerAttachment::attach()
{
    if (!_pool || !_poolAlive || _executionId.isEmpty()) {
        Q_EMIT sessionChanged();
        return;
    }
    const bool wasPooled = _pool->keys().contains(_executionId);
    TerminalSession& session = _pool->acquire(_executionId);
    _session = &session;
    TerminalSessionView view;
    view.onRefused = [this](const QString& reason) {
        if (_config.tell)
            _config.tell(reason);
    };
    view.focus = [this] {
        if (_config.requestFocus)
            _config.requestFocus();
    };
    view.inUse = [this] {
        const bool calm = !_config.calls || _config.calls->overlayState() != CallOverlayState::fullScreen;
        return _shown && calm && (!_config.inUse || _config.inUse());
    };
    _release = session.attach(std::move(view));
    _sessionConnection = connect(&session, &TerminalSession::changed, this, &ExecutionViewerAttachment::sessionChanged);
    Q_EMIT sessionChanged();
    if (wasPooled) {
        // Back to a session whose keyboard the user holds: typing works at once.
        const AliveGuard alive = _alive.guard();
        QTimer::singleShot(0, this, [this, alive] {
            if (alive && _session && _session->controlling() && _config.requestFocus)
                _config.requestFocus();
        });
    }
}

void ExecutionViewerAttachment::detach()
{
    disconnect(_sessionConnection);
    if (_release)
        std::exchange(_release, nullptr)();
    if (_session && _pool && _poolAlive)
        _pool->releaseIfFinished(*_session);
    _session.clear();
}

namespace {

// Where a pointer event happened on the screen; Qt hands a copy of the event to each parent while
// it propagates, so the position, not the receiver, tells whether it hit the terminal.
std::optional<QPointF> pointerGlobalPosition(const QEvent& event)
{
    if (event.isPointerEvent())
        return static_cast<const QPointerEvent&>(event).points().isEmpty()
            ? std::nullopt
            : std::optional<QPointF>(static_cast<const QPointerEvent&>(event).points().first().globalPosition());
    return std::nullopt;
}

} // namespace

bool ExecutionViewerAttachment::eventFilter(QObject* watched, QEvent* event)
{
    if (!_session || !_config.isWidget || !_config.isWidget(watched))
        return false;
    const bool inside = _config.isTerminal && _config.isTerminal(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (event->type() == QEvent::KeyPress && event->spontaneous() && inside && _config.terminalHasFocus
            && _config.terminalHasFocus())
            _session->sawInput();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::NativeGesture: {
        const std::optional<QPointF> global = pointerGlobalPosition(*event);
        const bool onTerminal = global && _config.onTerminal ? _config.onTerminal(*global) : inside;
        if (onTerminal)
            _session->sawInput();
        else
            _session->sawInputElsewhere();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace tolvik
