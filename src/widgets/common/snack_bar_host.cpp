#include "widgets/common/snack_bar_host.h"

#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar.h"
#include "widgets/ui/widget_of.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace tolvik {

SnackBarHost::SnackBarHost(OverlayHost* overlays) : QObject(overlays), _overlays(overlays)
{
    setObjectName(QStringLiteral("snackBarHost"));
}

SnackBarHost* SnackBarHost::forWidget(const QWidget* widget)
{
    // The nearest region with its own host wins (a sheet's own messenger),
    // else the window's.
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        for (auto* overlays : at->findChildren<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto* snacks = overlays->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
                return snacks;
        }
        if (at->isWindow())
            break;
    }
    return nullptr;
}

SnackBarHost::~SnackBarHost()
{
    watchWindow(false);
    _timeout.cancel();
    _gap.cancel();
    if (_current)
        delete _current.data();
}

quint64 SnackBarHost::show(SnackBarRequest request)
{
    const quint64 id = _nextId++;
    _queue.push_back({id, std::move(request)});
    if (_current && _currentYields)
        finishCurrent(DismissReason::Dismissed);
    else if (!_current && !_leaving)
        showNext();
    return id;
}

void SnackBarHost::dismissCurrent()
{
    if (_current)
        finishCurrent(DismissReason::Dismissed);
}

void SnackBarHost::dismiss(quint64 id)
{
    if (_current && _currentId == id) {
        finishCurrent(DismissReason::Dismissed);
        return;
    }
    const auto waiting = std::find_if(_queue.begin(), _queue.end(), [id](const Pending& pending) { return pending.id == id; });
    if (waiting == _queue.end())
        return;
    _queue.erase(waiting);
    Q_EMIT snackBarDismissed(id, DismissReason::Dismissed);
}

void SnackBarHost::clear()
{
    std::deque<Pending> dropped;
    dropped.swap(_queue);
    if (_current)
        finishCurrent(DismissReason::Cleared);
    _gap.cancel();
    _leaving = false;
    for (const Pending& pending : dropped)
        Q_EMIT snackBarDismissed(pending.id, DismissReason::Cleared);
}

QString SnackBarHost::currentText() const
{
    return _current ? _current->text() : QString();
}

bool SnackBarHost::holds(const QString& text) const
{
    return currentText() == text
           || std::any_of(_queue.begin(), _queue.end(), [&text](const Pending& pending) { return pending.request.text == text; });
}

QWidget* SnackBarHost::currentBar() const
{
    return _current.data();
}

qint64 SnackBarHost::exitGapMs() const
{
    return currentTokens().motion.mediumMs;
}

void SnackBarHost::showNext()
{
    _leaving = false;
    if (_queue.empty() || !_overlays)
        return;
    Pending next = std::move(_queue.front());
    _queue.pop_front();

    auto* bar = new SnackBar(next.request.text, next.request.actionLabel);
    bar->setTone(next.request.tone);
    if (next.request.busy)
        bar->setBusy(true);
    _current = bar;
    _currentId = next.id;
    _currentAction = std::move(next.request.onAction);
    _currentYields = next.request.yieldsToNext;
    _currentGroup = next.request.group;
    const quint64 id = next.id;
    connect(bar, &SnackBar::actionTriggered, this, [this, id] {
        if (_currentId != id || !_current)
            return;
        // Leave first, so an action that queues another bar sees a free host.
        std::function<void()> action = std::move(_currentAction);
        // What the group still had queued speaks of a state the action just changed.
        if (!_currentGroup.isEmpty()) {
            const QString group = _currentGroup;
            std::deque<Pending> kept;
            QList<quint64> dropped;
            for (Pending& pending : _queue) {
                if (pending.request.group == group)
                    dropped.append(pending.id);
                else
                    kept.push_back(std::move(pending));
            }
            _queue.swap(kept);
            for (quint64 gone : dropped)
                Q_EMIT snackBarDismissed(gone, DismissReason::Cleared);
        }
        finishCurrent(DismissReason::Action);
        if (action)
            action();
    });
    connect(bar, &SnackBar::dismissRequested, this, [this, id] {
        if (_currentId == id && _current)
            finishCurrent(DismissReason::Dismissed);
    });

    _overlays->addOverlay(bar, OverlayLayer::Toasts);
    bar->place();
    watchWindow(true);

    if (next.request.durationMs > 0) {
        QPointer<SnackBarHost> guard(this);
        _timeout = Scheduler::instance().singleShot(next.request.durationMs, [guard, id] {
            if (guard && guard->_currentId == id && guard->_current)
                guard->finishCurrent(DismissReason::Timeout);
        });
    }
    Q_EMIT snackBarShown(id);
}

void SnackBarHost::finishCurrent(DismissReason reason)
{
    _timeout.cancel();
    const quint64 id = _currentId;
    if (SnackBar* bar = _current.data()) {
        bar->hide();
        // Deferred: the bar may be inside its own button's click handler.
        bar->deleteLater();
    }
    _current = nullptr;
    _currentId = 0;
    _currentAction = nullptr;
    _currentYields = false;
    _currentGroup.clear();
    watchWindow(false);
    Q_EMIT snackBarDismissed(id, reason);
    if (reason != DismissReason::Cleared)
        showNextSoon();
}

void SnackBarHost::watchWindow(bool on)
{
    if (on == _watching)
        return;
    _watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void SnackBarHost::placeSoon()
{
    if (_placing)
        return;
    _placing = true;
    QTimer::singleShot(0, this, [guard = QPointer<SnackBarHost>(this)] {
        if (!guard)
            return;
        guard->_placing = false;
        if (guard->_current)
            guard->_current->place();
    });
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // isNull, not a cast: this sees every widget's events, the overlay host's own while it is
    // being destroyed among them.
    if (!_current || _overlays.isNull())
        return false;
    QWidget* const widget = widgetOf(watched);
    if (!widget)
        return false;
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // What the bar keeps clear of came, went or moved: stand above it again.
        if (widget->property(kSnackBarKeepsClear).toBool())
            placeSoon();
        return false;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || widget->window() != _overlays->window())
            return false;
        for (const QWidget* up = widget; up; up = up->parentWidget())
            if (up->property(kSnackBarLeavesEscape).toBool())
                return false;
        // An open menu, sheet or panel (each a layer of the window) takes Escape first.
        LayerController* layers = _overlays->layers();
        if (layers && layers->hasLayers())
            return false;
        finishCurrent(DismissReason::Dismissed);
        return true;
    }
    default:
        return false;
    }
}

void SnackBarHost::showNextSoon()
{
    // Even with nothing queued yet: a bar shown right after this one left
    // still waits for the exit to finish.
    _gap.cancel();
    _leaving = true;
    QPointer<SnackBarHost> guard(this);
    _gap = Scheduler::instance().singleShot(exitGapMs(), [guard] {
        if (guard && guard->_leaving)
            guard->showNext();
    });
}

} // namespace tolvik

#include "moc_snack_bar_host.cpp"
