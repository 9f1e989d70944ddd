#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_list_filter.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// The lists the conversations sidebar sorts rooms into, in pill order.
enum class ChatListLens { chats, calls, mail, inbox, updates, archived };

// The narrowing pills of the Chats lens; none is "All".
enum class ChatSubtab { dms, groups, unread };

// The two feature gates that shape the lenses.
struct ChatLensGates
{
    bool calendar = false;     // the calendar takes the Calls lens's place
    bool inboxUpdates = false; // Inbox and Updates replace Chats and Mail
    bool operator==(const ChatLensGates&) const = default;
};

// "Chats", "Calls", "Mail", "Inbox", "Updates", "Archived".
QString chatListLensLabel(ChatListLens lens);
// What a lens's search hint and empty state call its rooms: "chats", "mail",
// "updates", "archived chats".
QString chatLensNoun(ChatListLens lens);
// "Search " + noun + "...".
QString chatLensSearchHint(ChatListLens lens);
// "No matching " + noun while a query or filter narrows the list, else
// "No " + noun (+ " yet" except for Archived).
QString chatLensEmptyText(ChatListLens lens, bool filtered);

// The lens to show for a chosen one: calls gives way to chats under the
// calendar gate, then chats and mail to inbox under the Inbox and Updates
// gate, and inbox and updates to chats without it.
ChatListLens lensForGate(ChatListLens chosen, ChatLensGates gates);
// The lenses the pills offer, in order.
QList<ChatListLens> chatLensOrder(ChatLensGates gates);
// The lens `step` places from `current` in `order`; none past either end or
// when `current` is not offered (no wrap-around).
std::optional<ChatListLens> chatLensStep(const QList<ChatListLens>& order, ChatListLens current, int step);

// A room's list section: its own, else its default, else inbox.
ChatListSection chatListSectionOf(const ChatRoom& room);
// Whether a room belongs in a lens's room list (Calls and Archived list none).
bool roomInLens(const ChatRoom& room, ChatListLens lens);
// Whether a room belongs in the Chats list under a sub-filter.
bool matchesChatSubtab(const ChatRoom& room, ChatSubtab subtab);

struct ChatFilterPillSpec
{
    std::optional<ChatSubtab> subtab; // none: "All"
    QString label;
};
// "All", "Unread", "DMs", "Groups".
QList<ChatFilterPillSpec> chatFilterPills();

// The Mail pill's count: unread e-mail rooms that the Chats lens leaves out.
int unreadMailCount(const QList<ChatRoom>& rooms);
bool countsInUnreadMail(const ChatRoom& room);
// The Updates pill's count: unread top-level, unarchived rooms of the updates section.
int unreadUpdatesCount(const QList<ChatRoom>& rooms);
bool countsInUnreadUpdates(const ChatRoom& room);
// The Archived pill's count: archived rooms without a parent.
int archivedLensCount(const QList<ChatRoom>& archived);

struct ChatListFilterOption
{
    ChatListFilter filter;
    QString label;
};
struct ChatListFilterGroup
{
    QString caption;
    QList<ChatListFilterOption> options;
};
// "Status" (Unread, Mentions), then "From" (People, Groups, Email, Apps).
const QList<ChatListFilterGroup>& chatListFilterGroups();
// The menu label of a filter.
QString chatListFilterLabel(ChatListFilter filter);

} // namespace tolvik
