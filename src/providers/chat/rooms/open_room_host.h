#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the open-room helpers (opening, catch-up, gap fill, older pages) need
// of the chat state holder that owns them.
struct OpenRoomHost
{
    // False once the holder was disposed.
    std::function<bool()> isAlive;
    // The room being opened or open, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // The room record shown as open.
    std::function<std::optional<ChatRoom>()> selectedChat;
    std::function<void(const ChatRoom&)> setSelectedChat;
    std::function<std::optional<QString>()> signedInUserId;

    bool alive() const { return !isAlive || isAlive(); }
    bool isOpening(const QString& roomId) const { return selectedChatId && selectedChatId() == roomId; }
    bool shows(const QString& roomId) const
    {
        if (!selectedChat)
            return false;
        const std::optional<ChatRoom> room = selectedChat();
        return room && room->id == roomId;
    }
};

} // namespace tolvik
