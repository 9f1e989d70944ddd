#pragma once


namespace tolvik {

struct ChatRoom;

// The room list's filters: the first two under "Status", the rest under "From".
enum class ChatListFilter { unread, mentions, people, groups, email, apps };

bool matchesChatListFilter(const ChatRoom& room, ChatListFilter filter);
// Whether the room counts on a chat badge. A room without a level of its own
// that sits in the updates section counts like "mentions" while the split is on.
bool countsOnChatBadge(const ChatRoom& room, bool updatesSplitOn);

} // namespace tolvik
