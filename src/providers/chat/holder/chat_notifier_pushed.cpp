#include "providers/chat/holder/chat_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_arrivals.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "utils/async/spawn.h"

namespace tolvik {

void ChatNotifier::PushedChangesDeleter::operator()(RoomPushedChanges* part) const
{
    delete part;
}

RoomPushedChanges& ChatNotifier::pushedChanges()
{
    if (_pushedChanges)
        return *_pushedChanges;
    RoomPushedHost host;
    host.ownerAlive = aliveGuard();
    host.selectedChatId = [this] { return _selectedChatId; };
    host.updateRoomEverywhere = [this](const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change) {
        updateRoomEverywhere(roomId, change);
    };
    host.setBlockState = [this](const QString& roomId, std::optional<bool> blockedByPeer,
                                std::optional<bool> blocksPeer) { setBlockState(roomId, blockedByPeer, blocksPeer); };
    host.markRoomReadLocally = [this](QString roomId) { return markRoomReadLocally(std::move(roomId)); };
    host.deviceId = [this] { return chatService().senderDeviceId(); };
    host.starredHolder = [this](const QString& roomId) -> StarredMessagesNotifier* {
        if (isDisposed() || !container().contains(starredMessagesProvider(roomId)))
            return nullptr;
        return &container().read(starredMessagesProvider(roomId));
    };
    // Counters and previews of placed, moved and updated messages are the arrival area's.
    host.countPlacement = [this](const QString& roomId, const ChatMessage& message,
                                 const std::optional<QString>& placedBy, std::optional<qint64> seq) {
        arrivals().countPlacement(roomId, message, placedBy, seq);
    };
    host.uncountPlacement = [this](const QString& roomId, const QString& messageId) {
        arrivals().uncountPlacement(roomId, messageId);
    };
    host.applyArrivalActivity = [this](const QString& roomId, const ChatMessage& message) {
        arrivals().applyArrivalActivity(roomId, message);
    };
    host.countRowThatBecameReadable = [this](const QString& roomId, const ChatMessage& message) {
        arrivals().countRowThatBecameReadable(roomId, message);
    };
    host.changeSavedRoomElsewhere = [this](QString roomId, std::function<ChatRoom(const ChatRoom&)> change) {
        return arrivals().changeSavedRoomElsewhere(std::move(roomId), std::move(change));
    };
    _pushedChanges.reset(new RoomPushedChanges(std::move(host), *this, *_history, roomWrites(), messages(), cache(),
                                               rooms(), chatDb(), _media));
    return *_pushedChanges;
}

void ChatNotifier::updateRoomEverywhere(const QString& roomId, const std::function<ChatRoom(const ChatRoom&)>& change)
{
    if (isDisposed())
        return;
    RoomsNotifier& list = rooms();
    list.updateRoomBy(roomId, change);
    // A list read still out may have been answered before this change.
    list.noteLocalChange(roomId, change);
    if (state().selectedChat && state().selectedChat->id == roomId)
        setChatState({.selectedChat = std::optional<ChatRoom>(change(*state().selectedChat))});
    if (const std::optional<ChatRoom> listed = listedRoom(list.state().chatRooms, roomId))
        spawn(chatDb().rooms().saveChatRooms({*listed}), "chat.state save changed room");
}

void ChatNotifier::setBlockState(const QString& roomId, std::optional<bool> blockedByPeer,
                                 std::optional<bool> blocksPeer)
{
    if (!blockedByPeer && !blocksPeer)
        return;
    updateRoomEverywhere(roomId, [blockedByPeer, blocksPeer](const ChatRoom& room) {
        ChatRoom next = room;
        if (blockedByPeer)
            next.viewerBlockedByPeer = blockedByPeer;
        if (blocksPeer)
            next.viewerBlocksPeer = blocksPeer;
        return next;
    });
}

} // namespace tolvik
