#include "galleries/gallery_sample_records.h"

#include "models/chat/chat_room.h"
#include "models/teams/team.h"

#include <QString>

namespace tolvik {

ChatRoom gallerySampleRoom(const char* id, const char* name, const QString& teamId, ChatRoomType type)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = QString::fromLatin1(name);
    room.type = type;
    room.teamId = teamId;
    return room;
}

Team gallerySampleGroup(const char* id, const char* name)
{
    Team group;
    group.id = QString::fromLatin1(id);
    group.name = QString::fromLatin1(name);
    return group;
}

} // namespace tolvik
