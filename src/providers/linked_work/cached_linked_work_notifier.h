#pragma once

#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Subscribes a hook to gateway reconnects; returns its remover.
using LinkedWorkReconnectHook = std::function<std::function<void()>(std::function<void()>)>;

// The non-template half: the preferences copy.
class CachedLinkedWorkBase
{
protected:
    static std::optional<Json> readStoredJson(const QString& key);
    // Failures of the store are ignored: the copy only speeds up the next start.
    static void storeJson(const QString& key, const Json& json);
};

// One remotely loaded item, kept as JSON in the preferences store under a key.
// With an owner it shows the stored copy (only while nothing is shown), then
// refreshes at creation and on every gateway reconnect; without one it does
// nothing. Overlapping refreshes collapse into one rerun.
template <typename T>
struct CachedLinkedWork
{
    std::optional<T> data;
    bool failed = false; // the last load failed while nothing was shown
    bool operator==(const CachedLinkedWork&) const = default;
};

template <typename T>
class CachedLinkedWorkNotifier : public StateNotifier<CachedLinkedWork<T>>, protected CachedLinkedWorkBase
{
public:
    using Fetch = std::function<QCoro::Task<Json>()>;
    using Reader = std::function<T(const Json&)>;
    using Ready = std::function<QCoro::Task<bool>()>;

    CachedLinkedWorkNotifier(QString cacheKey, Fetch fetch, Reader reader, std::optional<QString> ownerId,
                             Ready ready = {}, LinkedWorkReconnectHook reconnect = {})
        : StateNotifier<CachedLinkedWork<T>>(CachedLinkedWork<T>{}), _key(std::move(cacheKey)),
          _fetch(std::move(fetch)), _reader(std::move(reader)), _ownerId(std::move(ownerId)), _ready(std::move(ready)),
          _reconnect(std::move(reconnect))
    {
    }
    ~CachedLinkedWorkNotifier() override
    {
        if (_removeReconnect)
            _removeReconnect();
    }

    // Call once from the most derived constructor (virtual refresh is not
    // ready before that).
    void start()
    {
        if (!_ownerId)
            return;
        QPointer<StateNotifierBase> self(this);
        if (_reconnect)
            _removeReconnect = _reconnect([self, this] {
                if (self && !self->isDisposed())
                    refreshNow();
            });
        if (const std::optional<Json> stored = readStoredJson(_key)) {
            try {
                T item = _reader(*stored);
                if (!this->state().data)
                    this->setState(CachedLinkedWork<T>{std::move(item), false});
            } catch (const std::exception&) {
                // A stale copy that no longer reads is simply not shown.
            }
        }
        refreshNow();
    }

    // Overridable; the base starts a refresh and does not wait for it.
    virtual void refreshNow();
    [[nodiscard]] QCoro::Task<void> refreshTask();

protected:
    void onDispose() override
    {
        if (_removeReconnect) {
            _removeReconnect();
            _removeReconnect = {};
        }
    }
    void showItem(T item) { this->setState(CachedLinkedWork<T>{std::move(item), false}); }
    // Starts over as a fresh holder would for another owner and key.
    void restartFor(QString cacheKey, std::optional<QString> ownerId)
    {
        if (_removeReconnect) {
            _removeReconnect();
            _removeReconnect = {};
        }
        ++_generation;
        _running = false;
        _rerun = false;
        _key = std::move(cacheKey);
        _ownerId = std::move(ownerId);
        this->setState(CachedLinkedWork<T>{});
        start();
    }
    const std::optional<QString>& ownerId() const { return _ownerId; }
    void setFetch(Fetch fetch) { _fetch = std::move(fetch); }

private:
    QString _key;
    Fetch _fetch;
    Reader _reader;
    std::optional<QString> _ownerId;
    Ready _ready;
    LinkedWorkReconnectHook _reconnect;
    std::function<void()> _removeReconnect;
    bool _running = false;
    bool _rerun = false;
    quint64 _generation = 0; // answers of an earlier owner are dropped
};

void spawnLinkedWorkRefresh(QCoro::Task<void> task);

template <typename T>
void CachedLinkedWorkNotifier<T>::refreshNow()
{
    spawnLinkedWorkRefresh(refreshTask());
}

template <typename T>
QCoro::Task<void> CachedLinkedWorkNotifier<T>::refreshTask()
{
    if (!_ownerId)
        co_return;
    if (_running) {
        _rerun = true;
        co_return;
    }
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const QString key = _key;
    _running = true;
    for (;;) {
        _rerun = false;
        if (this->state().failed)
            this->setState(CachedLinkedWork<T>{this->state().data, false});
        bool ok = false;
        try {
            if (_ready && !(co_await _ready()))
                throw std::runtime_error("not ready");
            Fetch fetch = _fetch;
            const Json answer = co_await fetch();
            if (!self || self->isDisposed() || _generation != generation)
                co_return;
            this->setState(CachedLinkedWork<T>{_reader(answer), false});
            storeJson(key, answer);
            ok = true;
        } catch (const std::exception&) {
            ok = false;
        }
        if (!self || self->isDisposed() || _generation != generation)
            co_return;
        if (!ok && !this->state().data)
            this->setState(CachedLinkedWork<T>{std::nullopt, true});
        if (!_rerun)
            break;
    }
    _running = false;
}

} // namespace tolvik
