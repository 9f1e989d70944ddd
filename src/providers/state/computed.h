#pragma once

// Computed values: providers whose value is derived from other providers.
//
//     inline const Computed<int> unreadTotalProvider{"unreadTotalProvider", [](Watch& w) {
//         return w.watch(chatProvider).unread + w.watch(tasksProvider).dueCount;
//     }};
//     auto& total = container.read(unreadTotalProvider);   // ComputedNotifier<int>&
//     listen(total, widget, [](int n) { ... });
//
// The computation records what it watches (the set may differ from run to
// run). When a watched value changes, the computed value goes stale and is
// recomputed before it is next read or delivered; it notifies only when the
// result differs from the previous one. `w.watchKey(ref, id, fields)` reads a
// keyed holder (keyed_notifier.h) and goes stale only when that id changes. Delivery order and batching are
// described in state_batch.h. A computation must not read itself, directly or
// through others: that throws StateUsageError.
//
// A value gone stale only because sources it reads whole went stale is not
// recomputed when each of them, once fresh, kept its value: a cheap selection
// in between spares everything computed from it.

#include "providers/state/key_changes.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/state_notifier.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class Watch;

namespace detail {

// Records and subscribes to what a computation reads. A recompute keeps the
// subscriptions it reads again and cuts only the ones it no longer reads, so
// its cost follows what it reads, not how many others read the same sources.
class DependencyTracker
{
public:
    explicit DependencyTracker(StateContainer& container);
    ~DependencyTracker();
    DependencyTracker(DependencyTracker&&) noexcept;
    DependencyTracker& operator=(DependencyTracker&&) = delete;

    StateContainer& container() const { return *_container; }
    // False once the container the computation reads is destroyed: a holder that outlives it
    // (a widget deleted later) must not read it again.
    bool hasContainer() const { return !_container.isNull(); }

    // Runs `body`, recording what it watches. `owner` is null on the first run,
    // while the holder does not exist yet; attach() subscribes it afterwards.
    void run(StateNotifierBase* owner, const std::function<void(Watch&)>& body);
    void attach(StateNotifierBase& owner);
    void release();
    // True when the last run succeeded and every source it read whole, brought up to date,
    // published no change since (sources read by key force their own recompute).
    bool sourcesUnchanged();

private:
    friend class tolvik::Watch;
    struct Sources;

    void add(StateNotifierBase& source);
    // The source's value as read: a later change of it counts against this.
    void noteRead(StateNotifierBase& source);
    void addKey(KeyedNotifierBase& source, const QString& id, ChangeFields fields);

    QPointer<StateContainer> _container;
    std::unique_ptr<Sources> _sources;
    int _rank = 1;
    bool _running = false;
    bool _lastRunSucceeded = false;
};

} // namespace detail

// What a computation reads its sources through.
class Watch
{
public:
    explicit Watch(detail::DependencyTracker& tracker) : _tracker(&tracker) {}

    // The current value of `ref`; a change to it recomputes this value.
    template <ProviderRef R>
    const typename R::Notifier::State& watch(const R& ref)
    {
        auto& holder = _tracker->container().read(ref);
        _tracker->add(holder);
        const auto& value = holder.state();
        _tracker->noteRead(holder);
        return value;
    }

    // The current value of keyed `ref`; only a change of `id` in any of
    // `fields` recomputes this value (other ids change freely).
    template <ProviderRef R>
        requires std::derived_from<typename R::Notifier, KeyedNotifierBase>
    const typename R::Notifier::State& watchKey(const R& ref, const QString& id, ChangeFields fields = kAllFields)
    {
        auto& holder = _tracker->container().read(ref);
        _tracker->addKey(holder, id, fields);
        return holder.state();
    }

    // The container the computation runs in (for reads that are not dependencies).
    StateContainer& container() const { return _tracker->container(); }

private:
    detail::DependencyTracker* _tracker;
};

template <typename T>
class ComputedNotifier final : public StateNotifier<T>
{
public:
    using Compute = std::function<T(Watch&)>;

    static std::unique_ptr<ComputedNotifier> create(StateContainer& container, Compute compute)
    {
        detail::DependencyTracker tracker(container);
        std::optional<T> first;
        tracker.run(nullptr, [&](Watch& w) { first.emplace(compute(w)); });
        std::unique_ptr<ComputedNotifier> holder(
            new ComputedNotifier(std::move(*first), std::move(compute), std::move(tracker)));
        holder->_tracker.attach(*holder);
        return holder;
    }

    // How many times the computation ran, the first run included.
    quint64 evaluations() const { return _evaluations; }

protected:
    void refresh() override
    {
        if (!_tracker.hasContainer()) {
            // Its container is gone: the last value stands and nothing is read or heard again.
            _tracker.release();
            this->clearStale();
            return;
        }
        if (!this->takeForcedStale() && _tracker.sourcesUnchanged()) {
            this->clearStale();
            return;
        }
        std::optional<T> next;
        ++_evaluations;
        _tracker.run(this, [&](Watch& w) { next.emplace(_compute(w)); });
        this->clearStale();
        this->setState(std::move(*next));
    }

    void onDispose() override { _tracker.release(); }
    bool recomputesInPlace() const override { return true; }

private:
    ComputedNotifier(T first, Compute compute, detail::DependencyTracker tracker)
        : StateNotifier<T>(std::move(first)), _compute(std::move(compute)), _tracker(std::move(tracker))
    {
    }

    Compute _compute;
    detail::DependencyTracker _tracker;
    quint64 _evaluations = 1;
};

template <typename T>
class Computed final : public ProviderBase
{
public:
    using Notifier = ComputedNotifier<T>;
    using Compute = std::function<T(Watch&)>;

    Computed(const char* name, Compute compute) : ProviderBase(name), _compute(std::move(compute)) {}

    ProviderOverride overrideWith(Compute compute) const
    {
        return ProviderOverride(*this, [f = std::move(compute)](StateContainer& c, const void*) {
            return std::unique_ptr<StateNotifierBase>(Notifier::create(c, f));
        });
    }

    ProviderOverride overrideWithValue(T value) const
    {
        return overrideWith([v = std::move(value)](Watch&) { return v; });
    }

    const ProviderBase& providerBase() const { return *this; }
    const void* providerKey() const { return nullptr; }

    std::unique_ptr<StateNotifierBase> createDefault(StateContainer& container, const void*) const override
    {
        return Notifier::create(container, _compute);
    }

private:
    Compute _compute;
};

// Computed values of the most common types compile once, in computed.cpp.
extern template class ComputedNotifier<bool>;
extern template class ComputedNotifier<std::optional<QString>>;
extern template class Computed<bool>;
extern template class Computed<std::optional<QString>>;

} // namespace tolvik
