#pragma once

// Batching change notifications.
//
// Inside a batch every setState takes effect at once (state() and computed
// values read the new value), but `changed()` is held back. When the
// outermost batch ends, each holder whose value differs from its value before
// the batch notifies exactly once, plain holders first and then computed
// values in dependency order (every computed value after all of its sources).
// So a computed value over two sources that both change in one batch
// recomputes once and its listeners see a result computed from both new
// sources, never from one old and one new.
//
// Outside a batch each setState notifies at once: a computed value over two
// sources changed one after the other then notifies once per change, each
// time with a value consistent with the sources at that moment.
//
//     batchStateUpdates([&] { rooms.setState(...); members.setState(...); });
//
// A holder that receives many changes in one event-loop turn (a sync, a burst
// of realtime frames) may call holdStateUpdatesUntilNextTurn(): deliveries on
// this thread then wait until control returns to the event loop.
//
// A write that must land before listeners hear of a change, but once however
// many changes a batch or a turn holds, goes to runBeforeNextStateDelivery().

#include "providers/state/state_hub.h"

#include <concepts>
#include <functional>
#include <type_traits>

namespace tolvik {

template <typename F>
    requires std::invocable<F&>
decltype(auto) batchStateUpdates(F&& fn)
{
    auto& hub = detail::StateHub::current();
    hub.beginBatch();
    struct Closer
    {
        detail::StateHub& hub;
        bool closed = false;
        // When fn throws, the changes it made are still delivered, on the next turn.
        ~Closer() { if (!closed) hub.endBatchLater(); }
    } closer{hub};
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        std::invoke(fn);
        closer.closed = true;
        hub.endBatch();
    } else {
        decltype(auto) result = std::invoke(fn);
        closer.closed = true;
        hub.endBatch();
        return result;
    }
}

inline void holdStateUpdatesUntilNextTurn()
{
    detail::StateHub::current().holdUntilNextTurn();
}

// Runs `fn` before any listener on this thread hears of the changes held back
// by a batch or a held turn (at once when none are held): a store written once
// per delivery still writes before it tells.
inline void runBeforeNextStateDelivery(std::function<void()> fn)
{
    detail::StateHub::current().runBeforeNextDelivery(std::move(fn));
}

} // namespace tolvik
