#include "services/calls/call_surfaces.h"

#include "utils/time/clock.h"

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

} // namespace tolvik
