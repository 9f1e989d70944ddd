#pragma once

#include "models/chat/rooms/chat_room.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
class RoomCountVerifier;
class RoomListLive;
class RoomListLoader;

// The chat holder's room list: its loads and pages (RoomListLoader), its live reloads and sync
// health (RoomListLive), the check of its counts (RoomCountVerifier), following the active
// workspace, and changes of one room's record wherever it is held.
class RoomListParts final
{
public:
    RoomListParts(ChatNotifier& chat, ChatSteps& steps);
    ~RoomListParts();
    RoomListParts(const RoomListParts&) = delete;
    RoomListParts& operator=(const RoomListParts&) = delete;

    [[nodiscard]] QCoro::Task<void> loadChatRooms(bool verifyCounts = true);
    // Each made at its first use.
    RoomListLoader& loader();
    RoomListLive& live();
    RoomCountVerifier& countVerifier();

    // The change applied to the listed room and to the open room's record; the listed room is saved.
    void updateRoomEverywhere(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change);
    // The given block flags wherever the room is held; nothing when neither is given.
    void setBlockState(const QString& roomId, std::optional<bool> blockedByPeer, std::optional<bool> blocksPeer);

    // The holder's hooks of the room list, filled while the holder is built.
    void install();
    void startRoomListLive();
    void disposeRoomListLive(); // the pending reload and the room events stop

private:
    // The list holds the active workspace's rooms only: a switch to another loads its rooms.
    void followActiveWorkspace();

    ChatNotifier& _chat;
    ChatSteps& _steps;
    // Held by shared_ptr: its deleter is made where the type is complete.
    std::shared_ptr<RoomListLoader> _roomList;
    std::shared_ptr<RoomListLive> _roomListLive;
    std::shared_ptr<RoomCountVerifier> _countVerifier;
    std::optional<QString> _followedWorkspaceId;
};

} // namespace tolvik
