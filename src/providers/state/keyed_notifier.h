#pragma once

// Keyed holders: holders that say which ids (and which fields of each)
// a delivery changed.
//
//     class RoomsNotifier final : public KeyedStateNotifier<RoomsState> { ... };
//     // in a mutator: the next value and what differs in it
//     KeyChanges changes;
//     changes.note(roomId, RoomChange::lastMessage | RoomChange::activity);
//     setState(std::move(next), changes);
//
// The set collects over everything a delivery holds back (a batch, a held
// turn) and is handed out with that delivery's one `changed()`. An id set to an
// equal value is never named (the mutator compares that one item); an id
// changed and changed back within one held delivery is still named. A plain
// setState/update (without a set) tells "everything", and tells nothing when
// the whole value ends up equal.
//
// Listening:
//
//     // Once per delivery that changed any id in the given fields:
//     listenKeys(rooms, this, RoomChange::listRow, [this](const KeyChanges& c) {
//         if (c.everything()) { rebuildAll(); return; }
//         for (const QString& id : c.ids()) refreshRow(id);
//     });
//     // Once per delivery that changed this id in the given fields:
//     listenKey(rooms, row, roomId, RoomChange::pinned, [row] { row->refresh(); });
//
// Computed values read one id through Watch::watchKey (computed.h): they go
// stale only when that id changes in the fields they name.

#include "providers/state/key_changes.h"
#include "providers/state/listen.h"
#include "providers/state/state_notifier.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tolvik {

// The non-template part of every keyed holder.
class KeyedNotifierBase : public StateNotifierBase
{
public:
    using WatchToken = quint64;

    // The set the latest delivery carried; read it from a `changed()` listener.
    const KeyChanges& deliveredChanges() const { return _delivered; }
    // What changed since the last delivery (held back by a batch or a held turn).
    const KeyChanges& pendingChanges() const { return _pending; }

    // Calls `onDirty` at once (before delivery) whenever `id` changes in any of
    // `fields` or everything changes. What computed values go stale by.
    WatchToken watchKey(const QString& id, ChangeFields fields, std::function<void()> onDirty);
    void unwatchKey(const QString& id, WatchToken token);
    // How many key watchers are registered, over all ids.
    int keyWatcherCount() const { return _keyWatcherCount; }

protected:
    KeyedNotifierBase() = default;

    // Adds to the pending set and tells the key watchers concerned.
    void noteChanges(const KeyChanges& changes);
    // Part of takeChange(): keeps the pending set for this delivery, or drops it.
    bool takeKeyedChange(bool differs);

    void onDispose() override;

private:
    struct KeyWatcher
    {
        ChangeFields fields = kAllFields;
        std::function<void()> onDirty;
    };

    KeyChanges _pending;
    KeyChanges _delivered;
    QHash<QString, QHash<WatchToken, KeyWatcher>> _keyWatchers;
    WatchToken _lastToken = 0;
    int _keyWatcherCount = 0;
};

template <typename S>
class KeyedStateNotifier : public StateNotifier<S, KeyedNotifierBase>
{
    using Base = StateNotifier<S, KeyedNotifierBase>;

protected:
    explicit KeyedStateNotifier(S initial) : Base(std::move(initial)) {}

    // Replaces the value, telling which ids and fields differ in it. A set
    // that names ids is taken at its word (the value is not compared whole);
    // an empty one means "compare".
    bool setState(S next, const KeyChanges& changes)
    {
        this->checkUsable("set");
        if ((changes.isEmpty() || changes.everything()) && next == this->heldState())
            return false;
        this->commitState(std::move(next));
        this->noteChanges(changes);
        this->publishChange();
        return true;
    }

    // A replacement that does not say what it touched: everything may have changed.
    bool setState(S next) { return setState(std::move(next), KeyChanges::all()); }

    // Changes the held value in place (StateNotifier::editState), telling the ids and fields
    // the edit changed; an edit that returns false tells nothing.
    template <typename F>
        requires std::is_invocable_r_v<bool, F&, S&>
    bool editState(F&& edit, const KeyChanges& changes)
    {
        if (!this->editHeldState(std::forward<F>(edit)))
            return false;
        this->noteChanges(changes);
        this->publishChange();
        return true;
    }

    template <typename F>
        requires std::invocable<F&, const S&>
    bool update(F&& fn)
    {
        return setState(std::invoke(fn, this->state()));
    }

    bool takeChange() override
    {
        const KeyChanges& pending = this->pendingChanges();
        if (!pending.isEmpty() && !pending.everything()) {
            this->dropBaseline();
            return this->takeKeyedChange(true);
        }
        return this->takeKeyedChange(Base::takeChange());
    }
};

template <typename N>
concept KeyedStateHolder = StateHolder<N> && std::derived_from<N, KeyedNotifierBase>;

// `callback(const KeyChanges&)` after every delivery of `holder` that changed
// an id in any of `fields`; the set passed holds only those fields.
template <KeyedStateHolder N, typename Callback>
    requires std::invocable<Callback&, const KeyChanges&>
QMetaObject::Connection listenKeys(N& holder, QObject* context, ChangeFields fields, Callback callback)
{
    detail::checkListenTarget(holder, context);
    auto shared = std::make_shared<Callback>(std::move(callback));
    return QObject::connect(&holder, &StateNotifierBase::changed, context,
        [h = &holder, fields, shared] {
            const KeyChanges& delivered = h->deliveredChanges();
            if (!delivered.touchesAny(fields))
                return;
            // A copy: the callback may change the holder and so its delivered set.
            const KeyChanges mine = delivered.restrictedTo(fields);
            std::invoke(*shared, mine);
        },
        Qt::DirectConnection);
}

// `callback()` after every delivery of `holder` that changed `id` in any of `fields`.
template <KeyedStateHolder N, typename Callback>
    requires std::invocable<Callback&>
QMetaObject::Connection listenKey(N& holder, QObject* context, QString id, ChangeFields fields, Callback callback)
{
    detail::checkListenTarget(holder, context);
    auto shared = std::make_shared<Callback>(std::move(callback));
    return QObject::connect(&holder, &StateNotifierBase::changed, context,
        [h = &holder, id = std::move(id), fields, shared] {
            if (h->deliveredChanges().touches(id, fields))
                std::invoke(*shared);
        },
        Qt::DirectConnection);
}

} // namespace tolvik
