#pragma once

#include "models/chat/messages/chat_enums.h"

#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;
struct Team;

// The sample rooms and groups the galleries list: an id, a name, and for a room its workspace.
ChatRoom gallerySampleRoom(const QString& id, std::optional<QString> name, std::optional<QString> teamId,
                           ChatRoomType type = ChatRoomType::group);
Team gallerySampleGroup(const QString& id, const QString& name);

} // namespace tolvik
