#pragma once

#include "database/wallet/snapshot_cache.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "services/backend/ledger_error_messages.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// A cache-first read: the last value (snapshot or server), whether the first server answer is
// still to come, and the failure of the last refresh (none after a good one).
template <typename T>
struct CachedRead
{
    std::optional<T> value;
    bool loading = true;
    std::optional<QString> error;
    std::exception_ptr failure; // the failure behind `error`, for a view that words it itself

    bool operator==(const CachedRead&) const = default;
};

template <typename T>
struct CachedWeekDeps
{
    std::optional<QString> userId; // none: the snapshot is neither read nor written
    SnapshotCache* cache = nullptr;
    QString key;
    std::function<T(const Json&)> decode;
    std::function<Json(const T&)> encode;
    std::function<QCoro::Task<T>()> load;
    qint64 minIntervalMs = 2000;
    qint64 jitterMs = 3000;
    TimeChangeSource changes;
    GatewayConnectHook onConnect;
    GatewayCatchUpCore::Random random;
    bool ownOnly = false; // only changes of the user's own time reread it
    // With it, a read that failed in a way that may pass is made again by itself while watched.
    Scheduler* retries = nullptr;
};

// Shows the snapshot under its key at once, loads the server's answer and writes it back, and
// reads again after every gateway opening, on the time changes that concern it and (with
// `retries`) after a failure that may pass.
template <typename T>
class CachedWeekNotifier final : public StateNotifier<CachedRead<T>>
{
public:
    explicit CachedWeekNotifier(CachedWeekDeps<T> deps)
        : StateNotifier<CachedRead<T>>(CachedRead<T>{}),
          _userId(std::move(deps.userId)),
          _key(std::move(deps.key)),
          _cache(deps.cache),
          _load(std::move(deps.load)),
          _decode(std::move(deps.decode)),
          _encode(std::move(deps.encode))
    {
        spawn(hydrate(), "time: hydrate a cached read");
        QPointer<CachedWeekNotifier> self(this);
        if (deps.retries) {
            _retry = std::make_unique<FailedReadRetry>(
                *deps.retries,
                [self](const QString&) {
                    if (self && !self->isDisposed())
                        spawn(self->refetch(), "time: read a failed week again");
                },
                [self](const QString&) {
                    return self && !self->isDisposed() && self->listenerCount() > 0 && self->state().error.has_value();
                });
        }
        typename GatewayCatchUp<int>::Options options;
        options.minIntervalMs = deps.minIntervalMs;
        options.jitterMs = deps.jitterMs;
        options.random = deps.random;
        options.onConnect = deps.onConnect;
        _live = std::make_unique<GatewayCatchUp<int>>(
            [](int) -> QCoro::Task<void> { co_return; },
            [self]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                Completer<void> hydrated = self->_hydrated;
                co_await hydrated.task();
                if (self && !self->isDisposed())
                    co_await self->refetch();
            },
            typename GatewayCatchUp<int>::EventSource{}, std::move(options));
        const bool ownOnly = deps.ownOnly;
        if (deps.changes)
            _releaseChanges = deps.changes([self, ownOnly](TimeChanged change) {
                if (!self || self->isDisposed())
                    return;
                if (ownOnly ? change.ownTime : !change.readerOnly)
                    self->_live->run(false);
            });
    }
    ~CachedWeekNotifier() override { onDispose(); }

    const QString& key() const { return _key; }

    // Loads, publishes and writes the snapshot. Never fails: a failure keeps the value and
    // becomes the error. (StateNotifierBase::refresh is the recompute hook, hence the name.)
    [[nodiscard]] QCoro::Task<void> refetch()
    {
        if (this->isDisposed())
            co_return;
        QPointer<CachedWeekNotifier> self(this);
        const quint64 read = ++_reads;
        std::exception_ptr failure;
        try {
            std::optional<T> answered;
            // An answer that left the server before a local patch may undo it on screen: such an
            // answer is read once more, and one overtaken by a later read is left to that read.
            for (int tries = 0;; ++tries) {
                const quint64 patches = _patches;
                T value = co_await self->_load();
                if (!self || self->isDisposed() || self->_reads != read)
                    co_return;
                answered = std::move(value);
                if (self->_patches == patches || tries == kPatchedRereads)
                    break;
            }
            T value = std::move(*answered);
            self->setState(CachedRead<T>{value, false, std::nullopt});
            if (self->_userId && self->_cache) {
                SnapshotCache* cache = self->_cache;
                Json encoded = self->_encode(value);
                co_await cache->save(self->_key, std::move(encoded));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->isDisposed() || (failure && self->_reads != read))
            co_return;
        if (self->_retry) {
            if (failure)
                self->_retry->readFailed(QString(), failure);
            else
                self->_retry->readSucceeded(QString());
        }
        if (failure)
            self->setState(CachedRead<T>{self->state().value, false, ledgerErrorMessage(failure), failure});
    }

    // Replaces a known value at once; nothing is written or asked.
    void patch(const std::function<T(const T&)>& change)
    {
        if (this->isDisposed() || !this->state().value)
            return;
        ++_patches;
        CachedRead<T> next = this->state();
        next.value = change(*next.value);
        this->setState(std::move(next));
    }

private:
    static constexpr int kPatchedRereads = 2;

    void onDispose() override
    {
        if (_retry)
            _retry->stop();
        if (_live)
            _live->dispose();
        if (auto release = std::exchange(_releaseChanges, nullptr))
            release();
    }

    [[nodiscard]] QCoro::Task<void> hydrate()
    {
        Completer<void> done = _hydrated;
        QPointer<CachedWeekNotifier> self(this);
        if (_userId && _cache) {
            try {
                const std::optional<Json> stored = co_await _cache->read(_key);
                if (stored && self && !self->isDisposed() && !self->state().value)
                    self->setState(CachedRead<T>{self->_decode(*stored), true, std::nullopt});
            } catch (const std::exception& error) {
                (void)error; // a bad snapshot only means the first paint waits for the server
            }
        }
        done.complete();
    }

    std::optional<QString> _userId;
    QString _key;
    SnapshotCache* _cache;
    std::function<QCoro::Task<T>()> _load;
    std::function<T(const Json&)> _decode;
    std::function<Json(const T&)> _encode;
    std::function<void()> _releaseChanges;
    Completer<void> _hydrated;
    std::unique_ptr<GatewayCatchUp<int>> _live;
    std::unique_ptr<FailedReadRetry> _retry;
    quint64 _reads = 0;
    quint64 _patches = 0;
};

} // namespace tolvik
