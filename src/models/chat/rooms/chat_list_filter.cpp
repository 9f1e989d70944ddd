#include "models/chat/rooms/chat_list_filter.h"

#include "models/chat/rooms/chat_room.h"

namespace tolvik {
namespace {

bool chatListFilterHasEmail(const ChatRoom& room)
{
    return room.hasEmailGuests || room.hasInboundEmail || room.hasOutboundEmail;
}

} // namespace

bool matchesChatListFilter(const ChatRoom& room, ChatListFilter filter)
{
    switch (filter) {
    case ChatListFilter::unread:
        return room.markedUnread || room.unreadCount > 0;
    case ChatListFilter::mentions:
        return room.unreadMentionCount > 0;
    case ChatListFilter::people:
        return room.type == ChatRoomType::direct;
    case ChatListFilter::groups:
        return room.type != ChatRoomType::direct && !chatListFilterHasEmail(room);
    case ChatListFilter::email:
        return chatListFilterHasEmail(room);
    case ChatListFilter::apps:
        return room.hasEventSources || room.mirror.has_value();
    }
    return false;
}

bool countsOnChatBadge(const ChatRoom& room, bool updatesSplitOn)
{
    std::optional<QString> level = room.notificationLevel;
    if (!level && updatesSplitOn) {
        const auto section = room.listSection ? room.listSection : room.defaultListSection;
        if (section == ChatListSection::updates)
            level = QStringLiteral("mentions");
    }
    if (level == QLatin1String("mentions"))
        return room.unreadMentionCount > 0;
    return room.unreadCount > 0;
}

} // namespace tolvik
