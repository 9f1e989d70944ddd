#include "services/calls/call_surfaces.h"

#include "core/calls/call_id.h"
#include "services/calls/last_left_session_store.h"

#include <algorithm>

namespace tolvik {

std::function<void()> CallSurfaces::addOverlayListener(OverlayListener listener)
{
    const quint64 id = _nextOverlayListener++;
    (*_overlayListeners)[id] = std::move(listener);
    std::weak_ptr<std::map<quint64, OverlayListener>> weak = _overlayListeners;
    return [weak, id] {
        if (auto listeners = weak.lock())
            listeners->erase(id);
    };
}

void CallSurfaces::notifyOverlayChanged(CallOverlayState state)
{
    // A listener may remove itself or others while being told.
    const std::map<quint64, OverlayListener> listeners = *_overlayListeners;
    for (const auto& [id, listener] : listeners) {
        if (_overlayListeners->contains(id))
            listener(state);
    }
}

void CallSurfaces::reportCallLeft(const QString& sessionId, int othersStillIn, const std::optional<QString>& userId)
{
    // Signed out, the calls are nobody's to remember.
    if (!userId || userId->isEmpty())
        return;
    const QString key = CallId::canonical(sessionId);
    if (key.isEmpty())
        return;
    LastLeftSessionStore::set(key, std::max(0, othersStillIn));
}

} // namespace tolvik
