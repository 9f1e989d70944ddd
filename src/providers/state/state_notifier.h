#pragma once

// State holders.
//
// A holder owns one immutable value `S` (a struct with `copyWith`-style
// updates and operator==). Readers call `state()`; the holder replaces the
// value with `setState(next)` or `update(fn)`; `changed()` fires only when the
// new value differs from the old one.
//
//     struct ChatState {
//         QString draft;
//         int unread = 0;
//         ChatState withDraft(QString d) const { auto c = *this; c.draft = std::move(d); return c; }
//         bool operator==(const ChatState&) const = default;
//     };
//     class ChatNotifier final : public StateNotifier<ChatState> {
//     public:
//         ChatNotifier() : StateNotifier(ChatState{}) {}
//         void setDraft(QString d) { update([&](const ChatState& s) { return s.withDraft(d); }); }
//     };
//
// Feature holders keep `setState` to themselves (it is protected); a plain
// value anyone may set lives in a `ValueNotifier<S>`.
//
// Rules:
// - A holder lives on the thread that created it (the window's GUI thread);
//   touching it from another thread throws StateUsageError.
// - After `dispose()` (or destruction) nothing is notified; reading or setting
//   a disposed holder throws StateUsageError.
// - Notifications may be held back by a batch (see state_batch.h): the value
//   changes at once, `changed()` follows when the batch ends, once, and only
//   if the value at that point differs from the value before the batch.

#include "providers/state/state_error.h"

#include <QObject>
#include <QString>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

class StateContainer;
namespace detail {
struct ProviderEntry;
class StateHub;
class DependencyTracker;
} // namespace detail

// The non-template part of every holder: it carries the signals.
class StateNotifierBase : public QObject
{
    Q_OBJECT

public:
    ~StateNotifierBase() override;

    bool isDisposed() const { return _disposed; }
    // Stops all notifications and releases what the holder holds. Idempotent.
    void dispose();

    // How many connections listen to this holder (listeners and computed values).
    int listenerCount() const;

    // Throws StateUsageError when called off the holder's thread or after dispose.
    void checkUsable(const char* action) const;

Q_SIGNALS:
    // The value really changed (emitted after any batch in progress ends).
    void changed();
    // The value changed or may have changed; emitted at once, before any
    // batching. Computed values use it to go stale; widgets want `changed`.
    void dirtied();
    // Emitted once when the holder is disposed, before its connections are cut.
    void disposing();

protected:
    StateNotifierBase();

    // Called by subclasses after they assigned a new value.
    void publishChange();
    // Marks the value out of date; refresh() runs before the next read or delivery.
    void markStale();
    // Marks it out of date because a source it reads whole may have changed: a computed value
    // whose sources all kept their values may then skip its recompute.
    void markStaleBySource();
    bool isStale() const { return _stale; }
    void clearStale() { _stale = false; }
    // Whether something besides a source marked it stale since the last call (then it must recompute).
    bool takeForcedStale() { return std::exchange(_forcedStale, false); }
    // Rises with every published change of the value (what a computed value read is checked against it).
    quint64 changeCount() const { return _changeCount; }
    void ensureFresh() const;
    void setRank(int rank) { _rank = rank; }

    // Subclass hooks.
    virtual void onDispose() {}
    virtual void refresh() {}
    // Whether the value differs from the one last delivered; forgets the baseline.
    virtual bool takeChange() = 0;
    // Computed values recompute in place instead of being rebuilt.
    virtual bool recomputesInPlace() const { return false; }

    void disconnectNotify(const QMetaMethod& signal) override;

private:
    friend class detail::StateHub;
    friend class detail::DependencyTracker;
    friend class StateContainer;

    void deliver();

    bool _disposed = false;
    bool _stale = false;
    bool _forcedStale = false;
    quint64 _changeCount = 0;
    int _rank = 0;
    quint64 _pendingOrder = 0; // non-zero while queued for delivery
    int _pendingRank = 0;
    detail::ProviderEntry* _entry = nullptr; // set while a container owns the holder
};

template <typename N>
concept StateHolder = std::derived_from<N, StateNotifierBase> && requires { typename N::State; };

// `Base` is StateNotifierBase or a class derived from it that adds to every
// holder of a kind (KeyedNotifierBase).
template <typename S, typename Base = StateNotifierBase>
    requires std::equality_comparable<S> && std::copyable<S> && std::derived_from<Base, StateNotifierBase>
class StateNotifier : public Base
{
public:
    using State = S;

    const S& state() const
    {
        this->checkUsable("read");
        this->ensureFresh();
        return _state;
    }

protected:
    explicit StateNotifier(S initial) : _state(std::move(initial)) {}

    // Replaces the value; returns whether it differed (only then listeners hear of it).
    bool setState(S next)
    {
        this->checkUsable("set");
        if (next == _state)
            return false;
        commitState(std::move(next));
        this->publishChange();
        return true;
    }

    // Stores a value known to differ, without telling anyone yet (publishChange() tells).
    void commitState(S next)
    {
        if (!_baseline)
            _baseline.emplace(std::move(_state));
        _state = std::move(next);
    }
    // The value as held, without a freshness check.
    const S& heldState() const { return _state; }
    // Forgets the value last delivered (the caller knows whether it differs).
    void dropBaseline()
    {
        _baseline.reset();
        _editedInPlace = false;
    }

    // Changes the held value in place: `edit(S&)` returns whether it changed anything. Unlike
    // setState no value before is kept to compare against, so a long list nothing else shares
    // is neither copied nor compared; a burst of small edits stays linear in the edits.
    template <typename F>
        requires std::is_invocable_r_v<bool, F&, S&>
    bool editState(F&& edit)
    {
        if (!editHeldState(std::forward<F>(edit)))
            return false;
        this->publishChange();
        return true;
    }
    // The edit of editState without telling anyone yet (publishChange() tells).
    template <typename F>
        requires std::is_invocable_r_v<bool, F&, S&>
    bool editHeldState(F&& edit)
    {
        this->checkUsable("set");
        if (!std::invoke(edit, _state))
            return false;
        _editedInPlace = true;
        return true;
    }

    // Replaces the value with fn(current value).
    template <typename F>
        requires std::invocable<F&, const S&>
    bool update(F&& fn)
    {
        return setState(std::invoke(fn, state()));
    }

    bool takeChange() override
    {
        const bool edited = std::exchange(_editedInPlace, false);
        if (!_baseline)
            return edited;
        const bool differs = edited || !(*_baseline == _state);
        _baseline.reset();
        return differs;
    }

private:
    S _state;
    std::optional<S> _baseline; // the value last delivered, kept while a change is pending
    bool _editedInPlace = false; // changed by editState since the last delivery
};

// A holder for a plain value that anyone holding it may set
// (a selected id, a filter, a toggle).
template <typename S>
class ValueNotifier final : public StateNotifier<S>
{
public:
    explicit ValueNotifier(S initial = S{}) : StateNotifier<S>(std::move(initial)) {}
    using StateNotifier<S>::setState;
    using StateNotifier<S>::update;
};

// Holders of the most common values compile once, in state_notifier.cpp.
extern template class StateNotifier<bool>;
extern template class StateNotifier<std::optional<QString>>;
extern template class ValueNotifier<bool>;
extern template class ValueNotifier<std::optional<QString>>;

} // namespace tolvik
