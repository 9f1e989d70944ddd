#pragma once

#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class StateContainer;

// Subscribes a hook to gateway reconnects; returns its remover.
using LinkedWorkReconnectHook = std::function<std::function<void()>(std::function<void()>)>;

// Where a holder keeps the server's last snapshot as JSON text. Either call may throw; the
// holder ignores that (the copy only speeds up the next start).
struct LinkedWorkSnapshotStore
{
    std::function<QCoro::Task<std::optional<QString>>(QString key)> read;
    std::function<QCoro::Task<void>(QString key, QString text)> write;

    explicit operator bool() const { return read && write; }
};

// The process preferences (the default of holders that name no store).
LinkedWorkSnapshotStore preferencesSnapshotStore();
// The window's signed-in account's UserKeyValueCache (signed out nothing is read and a write is
// dropped). Call it in the holder's factory, so the holder is made again for another account.
LinkedWorkSnapshotStore accountSnapshotStoreOf(StateContainer& container);

// Started and not awaited; a failure is logged.
void spawnLinkedWorkTask(QCoro::Task<void> task);

// The non-template half.
class CachedLinkedWorkBase
{
protected:
    // Decodes only a JSON object; anything else (an array, text that is not JSON) is none.
    static std::optional<Json> storedObject(const std::optional<QString>& text);
    static QString encodeSnapshot(const Json& json);
};

template <typename T>
struct CachedLinkedWork
{
    std::optional<T> data;
    bool failed = false; // the last load failed while nothing was shown
    bool operator==(const CachedLinkedWork&) const = default;
};

// One remotely loaded snapshot, kept as the server's JSON in a store under a key. With an owner
// it shows the stored copy (only while nothing is shown), then refreshes at creation and on every
// gateway reconnect; without one it stays (none, false) and does nothing. Overlapping refreshes
// collapse into one rerun; a failure keeps shown data and marks `failed` only without data.
template <typename T>
class CachedLinkedWorkNotifier : public StateNotifier<CachedLinkedWork<T>>, protected CachedLinkedWorkBase
{
public:
    using Fetch = std::function<QCoro::Task<Json>()>;
    using Reader = std::function<T(const Json&)>;
    using Ready = std::function<QCoro::Task<bool>()>;

    CachedLinkedWorkNotifier(QString cacheKey, Fetch fetch, Reader reader, std::optional<QString> ownerId,
                             Ready ready = {}, LinkedWorkReconnectHook reconnect = {},
                             LinkedWorkSnapshotStore store = {})
        : StateNotifier<CachedLinkedWork<T>>(CachedLinkedWork<T>{}), _key(std::move(cacheKey)),
          _fetch(std::move(fetch)), _reader(std::move(reader)), _ownerId(std::move(ownerId)), _ready(std::move(ready)),
          _reconnect(std::move(reconnect)), _store(store ? std::move(store) : preferencesSnapshotStore())
    {
    }
    ~CachedLinkedWorkNotifier() override
    {
        if (_removeReconnect)
            _removeReconnect();
    }

    // Call once from the most derived constructor (virtual refresh is not ready before that):
    // hooks reconnects, then starts hydration and a refresh, awaiting neither.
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
        spawnLinkedWorkTask(hydrateTask());
        refreshNow();
    }

    // Overridable; the base starts a refresh and does not wait for it.
    virtual void refreshNow();
    [[nodiscard]] QCoro::Task<void> refreshTask();
    bool isRefreshing() const { return _running; }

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
    [[nodiscard]] QCoro::Task<void> hydrateTask();

    QString _key;
    Fetch _fetch;
    Reader _reader;
    std::optional<QString> _ownerId;
    Ready _ready;
    LinkedWorkReconnectHook _reconnect;
    LinkedWorkSnapshotStore _store;
    std::function<void()> _removeReconnect;
    bool _running = false;
    bool _rerun = false;
    quint64 _generation = 0; // answers of an earlier owner are dropped
};

template <typename T>
void CachedLinkedWorkNotifier<T>::refreshNow()
{
    spawnLinkedWorkTask(refreshTask());
}

template <typename T>
QCoro::Task<void> CachedLinkedWorkNotifier<T>::hydrateTask()
{
    QPointer<StateNotifierBase> self(this);
    const quint64 generation = _generation;
    const LinkedWorkSnapshotStore store = _store;
    std::optional<QString> text;
    try {
        text = co_await store.read(_key);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || self->isDisposed() || _generation != generation || this->state().data)
        co_return;
    const std::optional<Json> stored = storedObject(text);
    if (!stored)
        co_return;
    try {
        T item = _reader(*stored);
        this->setState(CachedLinkedWork<T>{std::move(item), false});
    } catch (const std::exception&) {
        // A stale copy that no longer reads is simply not shown.
    }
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
    const LinkedWorkSnapshotStore store = _store;
    _running = true;
    for (;;) {
        _rerun = false;
        if (this->state().failed)
            this->setState(CachedLinkedWork<T>{this->state().data, false});
        bool ok = false;
        std::optional<Json> answer;
        try {
            if (_ready) {
                Ready ready = _ready;
                const bool isReady = co_await ready();
                if (!isReady)
                    throw std::logic_error("not ready");
            }
            Fetch fetch = _fetch;
            answer = co_await fetch();
            if (!self || self->isDisposed() || _generation != generation)
                co_return;
            this->setState(CachedLinkedWork<T>{_reader(*answer), false});
            ok = true;
        } catch (const std::exception&) {
            ok = false;
        }
        if (!self || self->isDisposed() || _generation != generation)
            co_return;
        if (ok) {
            try {
                co_await store.write(key, encodeSnapshot(*answer));
            } catch (const std::exception&) {
                // The copy only speeds up the next start.
            }
            if (!self || self->isDisposed() || _generation != generation)
                co_return;
        } else if (!this->state().data) {
            this->setState(CachedLinkedWork<T>{std::nullopt, true});
        }
        if (!_rerun)
            break;
    }
    _running = false;
}

} // namespace tolvik
