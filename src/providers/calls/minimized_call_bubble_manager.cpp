#include "providers/calls/minimized_call_bubble_manager.h"

#include "core/calls/call_id.h"

#include <utility>

namespace tolvik {

void MinimizedCallBubbleManager::update(CallPillUpdate change)
{
    if (_overlay)
        _overlay->update(std::move(change));
}

void MinimizedCallBubbleManager::refreshRemotes(const QString& sessionId)
{
    if (!_overlay || sessionId.isEmpty() || !_overlay->call())
        return;
    const QString held = _overlay->call()->sessionId;
    if (held.isEmpty() || CallId::canonical(held) != CallId::canonical(sessionId))
        return;
    _overlay->update(CallPillUpdate{});
}

} // namespace tolvik
