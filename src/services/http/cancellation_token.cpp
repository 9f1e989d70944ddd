#include "services/http/cancellation_token.h"

#include <QMutex>

#include <map>

namespace tolvik {

struct CancellationToken::State
{
    mutable QMutex mutex;
    bool cancelled = false;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken()
    : _state(std::make_shared<State>())
{
}

void CancellationToken::cancel()
{
    std::map<quint64, std::function<void()>> callbacks;
    {
        QMutexLocker lock(&_state->mutex);
        if (_state->cancelled)
            return;
        _state->cancelled = true;
        callbacks.swap(_state->callbacks);
    }
    // Outside the lock: a callback may register or remove others.
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancellationToken::isCancelled() const
{
    QMutexLocker lock(&_state->mutex);
    return _state->cancelled;
}

quint64 CancellationToken::onCancel(std::function<void()> callback)
{
    {
        QMutexLocker lock(&_state->mutex);
        if (!_state->cancelled) {
            const quint64 id = _state->nextId++;
            _state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancellationToken::removeCallback(quint64 id)
{
    QMutexLocker lock(&_state->mutex);
    _state->callbacks.erase(id);
}

} // namespace tolvik
