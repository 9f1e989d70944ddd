// Opening a room from a push: at once, from what is known here.
#include "providers/chat/holder/room_opening.h"

#include "providers/chat/holder/chat_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/messages/message_order.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/client_identity.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_storage_reset.h"
#include "services/media/media_manager.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

ChatMessage messageFromPush(const QString& content, const QString& messageId, const QString& roomId,
                            const std::optional<QString>& senderActorKind, const std::optional<QString>& senderAvatar,
                            const QString& senderId, const QString& senderName)
{
    ChatMessage message;
    message.id = messageId;
    message.roomId = roomId;
    message.content = content;
    message.messageType = MessageType::text;
    message.senderId = senderId;
    message.senderName = senderName;
    message.senderAvatar = senderAvatar;
    message.actorKind = senderActorKind;
    message.createdAt = Clock::instance().now();
    message.isDelivered = true;
    message.isRead = false;
    message.audience = QStringLiteral("internal");
    message.status = MessageStatus::sent;
    return message;
}

ChatRoom RoomOpening::placeholderRoom(const QString& roomId, const std::optional<QString>& teamId) const
{
    ChatRoom room;
    room.id = roomId;
    room.type = ChatRoomType::direct;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    if (teamId && !teamId->isEmpty())
        room.teamId = teamId;
    room.createdBy = _chat.boot().resolveBootUserId().value_or(QString());
    room.createdAt = Clock::instance().now();
    room.updatedAt = room.createdAt;
    room.allowAiAssistant = true;
    room.inheritsMembership = true;
    return room;
}

void RoomOpening::prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamId,
                                       const PushMessage& push)
{
    if (_chat.isDisposed())
        return;
    if (teamId && _steps.hooks().followRoomWorkspace)
        _steps.hooks().followRoomWorkspace(*teamId);
    _steps.selectedChatId() = roomId;
    _chat.olderPages().restart();

    RoomsNotifier& list = _steps.rooms();
    std::optional<ChatRoom> room = listedRoom(list.state().chatRooms, roomId);
    if (!room) {
        room = placeholderRoom(roomId, teamId);
        _placeholderRooms.insert(roomId, *room);
        QList<ChatRoom> withPlaceholder = list.state().chatRooms;
        withPlaceholder.append(*room);
        list.setRooms(withPlaceholder);
        spawn(hydrateRoomFromLocalDb(roomId), "chat.state room from cache");
    }

    MessageCacheNotifier& cached = _steps.cache();
    QList<ChatMessage> held = cached.cacheFor(roomId);
    if (push.messageId && push.content && push.senderId && push.senderName) {
        const bool known = std::any_of(held.cbegin(), held.cend(),
                                       [&push](const ChatMessage& m) { return m.id == *push.messageId; });
        if (!known) {
            held.append(messageFromPush(*push.content, *push.messageId, roomId, push.senderActorKind,
                                        push.senderAvatar, *push.senderId, *push.senderName));
            std::stable_sort(held.begin(), held.end(),
                             [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
            cached.setCacheFor(roomId, held);
        }
    }

    _steps.setChatState({.selectedChat = std::optional<ChatRoom>(*room),
                  .participants = _chat.state().getParticipantsForChat(roomId),
                  .isLoading = false,
                  .loadState = held.isEmpty() ? ChatLoadState::unknown : ChatLoadState::loadedNonEmpty,
                  .error = std::optional<QString>(),
                  .skipAutoSelect = false});

    if (!held.isEmpty()) {
        QList<ChatMessage> sorted = held;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
        QSet<QString> ids;
        for (const ChatMessage& message : sorted)
            ids.insert(message.id);
        _steps.messages().setActiveMessages(sorted, MessagesNotifier::SetOptions{.overrideMessageIds = ids});
    }
}

QCoro::Task<void> RoomOpening::hydrateRoomFromLocalDb(QString roomId)
{
    const AliveGuard alive = _steps.aliveGuard();
    try {
        const RoomsListRead listRead(_steps.rooms());
        const QList<ChatRoom> cachedRooms = co_await _steps.chatDb().rooms().getChatRooms();
        if (!alive || _chat.isDisposed())
            co_return;
        const std::optional<ChatRoom> stored = listedRoom(cachedRooms, roomId);
        if (!stored)
            co_return;
        RoomsNotifier& list = _steps.rooms();
        QList<ChatRoom> next = list.state().chatRooms;
        bool replaced = false;
        for (ChatRoom& room : next) {
            if (room.id == roomId) {
                room = *stored;
                replaced = true;
            }
        }
        if (replaced)
            list.setRoomsFromRead(next, listRead.from());
        if (_chat.state().selectedChat && _chat.state().selectedChat->id == roomId)
            _steps.setChatState({.selectedChat = std::optional<ChatRoom>(*stored)});
    } catch (...) {
        // The placeholder stays until the room opens from the server.
        logCaughtFailure(logCategory("chat.state"), "reading a stored room", QtDebugMsg);
    }
}

} // namespace tolvik
