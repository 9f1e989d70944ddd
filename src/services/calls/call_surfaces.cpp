#include "services/calls/call_surfaces.h"

#include "core/calls/call_id.h"
#include "services/calls/last_left_session_store.h"
#include "utils/time/clock.h"

#include <algorithm>

namespace tolvik {

ChatRoom callPlaceholderRoom(const QString& id, const std::optional<QString>& name, const QString& createdBy)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.type = ChatRoomType::group;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    room.allowAiAssistant = true;
    room.notificationSettings = ChatRoom::defaultNotificationSettings();
    room.createdBy = createdBy;
    room.createdAt = Clock::instance().now();
    room.updatedAt = room.createdAt;
    room.inheritsMembership = true;
    return room;
}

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
