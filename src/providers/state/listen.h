#pragma once

// Binding widgets and other objects to state holders.
//
//     listen(chat, this, [this](const ChatState& s) { render(s); }, true);
//
// calls the callback at once with the current value (when fireImmediately is
// set) and then after every change, until `context` or the holder dies or the
// returned connection is disconnected. A change made by the callback during
// its first call is delivered after that call returns.
//
//     listen(select(chat, &ChatState::unread), badge, [badge](int n) { ... });
//     listen(select(chat, [](const ChatState& s) { return s.draft.isEmpty(); }), ...);
//
// A selection notifies only when the projected value changes.
//
// Callbacks run on the holder's thread, synchronously (or when the current
// batch ends); `context` must live on that thread.

#include "providers/state/state_batch.h"
#include "providers/state/state_notifier.h"

#include <QObject>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvik {

namespace detail {
void checkListenTarget(const StateNotifierBase& holder, const QObject* context);
} // namespace detail

template <StateHolder N, typename Projection>
    requires std::invocable<const Projection&, const typename N::State&>
class Selection
{
public:
    using Value = std::remove_cvref_t<std::invoke_result_t<const Projection&, const typename N::State&>>;
    static_assert(std::equality_comparable<Value> && std::copyable<Value>,
                  "a projected value must be copyable and comparable");

    Selection(N& holder, Projection projection) : _holder(&holder), _projection(std::move(projection)) {}

    N& holder() const { return *_holder; }
    const Projection& projection() const { return _projection; }
    Value value() const { return std::invoke(_projection, _holder->state()); }

private:
    N* _holder;
    Projection _projection;
};

// A view of one part of a holder's value: `projection` is a callable or a
// pointer to a member of the value.
template <StateHolder N, typename Projection>
    requires std::invocable<const Projection&, const typename N::State&>
Selection<N, Projection> select(N& holder, Projection projection)
{
    return Selection<N, Projection>(holder, std::move(projection));
}

template <StateHolder N, typename Callback>
    requires std::invocable<Callback&, const typename N::State&>
QMetaObject::Connection listen(N& holder, QObject* context, Callback callback, bool fireImmediately = false)
{
    detail::checkListenTarget(holder, context);
    auto shared = std::make_shared<Callback>(std::move(callback));
    auto connection = QObject::connect(&holder, &StateNotifierBase::changed, context,
                                       [h = &holder, shared] { std::invoke(*shared, h->state()); },
                                       Qt::DirectConnection);
    if (fireImmediately)
        batchStateUpdates([&] { std::invoke(*shared, holder.state()); });
    return connection;
}

template <StateHolder N, typename Projection, typename Callback>
    requires std::invocable<Callback&, const typename Selection<N, Projection>::Value&>
QMetaObject::Connection listen(const Selection<N, Projection>& selection, QObject* context, Callback callback,
                               bool fireImmediately = false)
{
    using Value = typename Selection<N, Projection>::Value;
    N& holder = selection.holder();
    detail::checkListenTarget(holder, context);
    struct Binding
    {
        Projection projection;
        Callback callback;
        Value last;
    };
    auto binding = std::make_shared<Binding>(Binding{selection.projection(), std::move(callback), selection.value()});
    auto connection = QObject::connect(&holder, &StateNotifierBase::changed, context,
        [h = &holder, binding] {
            Value next = std::invoke(binding->projection, h->state());
            if (next == binding->last)
                return;
            binding->last = next;
            // A copy: the callback may change the holder and so `last`.
            std::invoke(binding->callback, std::as_const(next));
        },
        Qt::DirectConnection);
    if (fireImmediately)
        batchStateUpdates([&] {
            const Value current = binding->last;
            std::invoke(binding->callback, current);
        });
    return connection;
}

} // namespace tolvik
