#include "providers/state/state_notifier.h"

#include "providers/state/state_hub.h"

#include <QMetaMethod>
#include <QThread>

#include <string>

namespace tolvik {

StateNotifierBase::StateNotifierBase() = default;

StateNotifierBase::~StateNotifierBase()
{
    _disposed = true;
    if (_pendingOrder != 0 && QThread::currentThread() == thread())
        detail::StateHub::current().dequeue(this);
}

void StateNotifierBase::dispose()
{
    if (_disposed)
        return;
    if (QThread::currentThread() != thread())
        throw StateUsageError("state holder disposed off its thread");
    Q_EMIT disposing();
    _disposed = true;
    detail::StateHub::current().dequeue(this);
    onDispose();
    // Cut every connection from this holder's signals at once, so a listener
    // can never hear from it again.
    disconnect();
}

int StateNotifierBase::listenerCount() const
{
    return receivers(SIGNAL(changed())) + receivers(SIGNAL(dirtied()));
}

void StateNotifierBase::checkUsable(const char* action) const
{
    if (QThread::currentThread() != thread()) {
        throw StateUsageError(std::string("state holder '") + objectName().toStdString() + "': " + action
                              + " off its thread");
    }
    if (_disposed) {
        throw StateUsageError(std::string("state holder '") + objectName().toStdString() + "': " + action
                              + " after dispose");
    }
}

void StateNotifierBase::publishChange()
{
    ++_changeCount;
    Q_EMIT dirtied();
    auto& hub = detail::StateHub::current();
    hub.enqueue(this);
    hub.flushIfIdle();
}

void StateNotifierBase::markStale()
{
    if (_disposed)
        return;
    _forcedStale = true;
    markStaleBySource();
}

void StateNotifierBase::markStaleBySource()
{
    if (_disposed)
        return;
    if (!_stale) {
        _stale = true;
        Q_EMIT dirtied();
    }
    // Queued even if stale already: a recompute that threw is retried on delivery.
    detail::StateHub::current().enqueue(this);
}

void StateNotifierBase::ensureFresh() const
{
    if (_stale)
        const_cast<StateNotifierBase*>(this)->refresh();
}

void StateNotifierBase::deliver()
{
    if (_disposed)
        return;
    if (_stale)
        refresh();
    if (takeChange())
        Q_EMIT changed();
}

void StateNotifierBase::disconnectNotify(const QMetaMethod& signal)
{
    if (_disposed || !_entry || QThread::currentThread() != thread())
        return;
    if (signal == QMetaMethod::fromSignal(&StateNotifierBase::changed)
        || signal == QMetaMethod::fromSignal(&StateNotifierBase::dirtied))
        detail::entryMayBeUnheld(_entry);
}

template class StateNotifier<bool>;
template class StateNotifier<std::optional<QString>>;
template class ValueNotifier<bool>;
template class ValueNotifier<std::optional<QString>>;

} // namespace tolvik

#include "moc_state_notifier.cpp"
