#pragma once

#include "models/chat/chat_enums.h"

class QString;

namespace tolvik {

struct ChatRoom;
struct Team;

// The sample rooms and groups the galleries list: an id, a name, and for a room its workspace.
ChatRoom gallerySampleRoom(const char* id, const char* name, const QString& teamId,
                           ChatRoomType type = ChatRoomType::group);
Team gallerySampleGroup(const char* id, const char* name);

} // namespace tolvik
