#include "galleries/kit/gallery_sample_records.h"

#include "models/chat/rooms/chat_room.h"
#include "models/teams/team.h"

#include <utility>

namespace tolvik {

ChatRoom gallerySampleRoom(const QString& id, std::optional<QString> name, std::optional<QString> teamId,
                           ChatRoomType type)
{
    ChatRoom room;
    room.id = id;
    room.name = std::move(name);
    room.type = type;
    room.teamId = std::move(teamId);
    return room;
}

Team gallerySampleGroup(const QString& id, const QString& name)
{
    Team group;
    group.id = id;
    group.name = name;
    return group;
}

} // namespace tolvik
