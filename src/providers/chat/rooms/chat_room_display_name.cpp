#include "providers/chat/rooms/chat_room_display_name.h"

#include "models/chat/rooms/chat_room_extensions.h"
#include "models/user/user.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"

namespace tolvik {

QString chatRoomDisplayName(StateContainer& state, const ChatRoom& room, const std::optional<QString>& currentUserId)
{
    // Both read the chat holder; a picker never creates it.
    const bool hasChat = state.contains(chatProvider);
    if (hasChat) {
        if (const std::optional<QString> title = state.read(ownAssistantRoomTitleProvider(room.id)).state())
            return *title;
    }
    const QList<ChatParticipant> participants =
        hasChat ? state.read(chatParticipantsByRoomProvider(room.id)).state() : QList<ChatParticipant>{};
    ChatRoomExtensions::Users users;
    for (const User& user : state.read(userCacheProvider).state().users)
        users.insert(user.id, user);
    return ChatRoomExtensions::resolveDisplayName(room, currentUserId, participants, users);
}

} // namespace tolvik
