#include "models/chat/rooms/chat_lenses.h"

#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/rooms/mail_folder.h"

#include <algorithm>

namespace tolvik {

namespace {

bool chatLensUnread(const ChatRoom& room)
{
    return room.markedUnread || room.unreadCount > 0;
}

} // namespace

QString chatListLensLabel(ChatListLens lens)
{
    switch (lens) {
    case ChatListLens::chats:
        return QStringLiteral("Chats");
    case ChatListLens::calls:
        return QStringLiteral("Calls");
    case ChatListLens::mail:
        return QStringLiteral("Mail");
    case ChatListLens::inbox:
        return QStringLiteral("Inbox");
    case ChatListLens::updates:
        return QStringLiteral("Updates");
    case ChatListLens::archived:
        return QStringLiteral("Archived");
    }
    return {};
}

QString chatLensNoun(ChatListLens lens)
{
    switch (lens) {
    case ChatListLens::mail:
        return QStringLiteral("mail");
    case ChatListLens::updates:
        return QStringLiteral("updates");
    case ChatListLens::archived:
        return QStringLiteral("archived chats");
    case ChatListLens::chats:
    case ChatListLens::calls:
    case ChatListLens::inbox:
        break;
    }
    return QStringLiteral("chats");
}

QString chatLensSearchHint(ChatListLens lens)
{
    return QStringLiteral("Search ") + chatLensNoun(lens) + QStringLiteral("...");
}

QString chatLensEmptyText(ChatListLens lens, bool filtered)
{
    const QString noun = chatLensNoun(lens);
    if (filtered)
        return QStringLiteral("No matching ") + noun;
    if (lens == ChatListLens::archived)
        return QStringLiteral("No ") + noun;
    return QStringLiteral("No ") + noun + QStringLiteral(" yet");
}

ChatListLens lensForGate(ChatListLens chosen, ChatLensGates gates)
{
    ChatListLens lens = chosen;
    if (gates.calendar && lens == ChatListLens::calls)
        lens = ChatListLens::chats;
    if (gates.inboxUpdates && (lens == ChatListLens::chats || lens == ChatListLens::mail))
        lens = ChatListLens::inbox;
    if (!gates.inboxUpdates && (lens == ChatListLens::inbox || lens == ChatListLens::updates))
        lens = ChatListLens::chats;
    return lens;
}

QList<ChatListLens> chatLensOrder(ChatLensGates gates)
{
    QList<ChatListLens> order = gates.inboxUpdates
        ? QList<ChatListLens>{ChatListLens::inbox, ChatListLens::updates, ChatListLens::calls}
        : QList<ChatListLens>{ChatListLens::chats, ChatListLens::calls, ChatListLens::mail};
    order.append(ChatListLens::archived);
    if (gates.calendar)
        order.removeAll(ChatListLens::calls);
    return order;
}

std::optional<ChatListLens> chatLensStep(const QList<ChatListLens>& order, ChatListLens current, int step)
{
    const qsizetype at = order.indexOf(current);
    if (at < 0)
        return std::nullopt;
    const qsizetype next = at + step;
    if (next < 0 || next >= order.size())
        return std::nullopt;
    return order.at(next);
}

ChatListSection chatListSectionOf(const ChatRoom& room)
{
    if (room.listSection)
        return *room.listSection;
    return room.defaultListSection.value_or(ChatListSection::inbox);
}

bool roomInLens(const ChatRoom& room, ChatListLens lens)
{
    switch (lens) {
    case ChatListLens::chats:
        return ChatRoomExtensions::inChatsLens(room);
    case ChatListLens::mail:
        return showsInMailLens(room, std::nullopt);
    case ChatListLens::inbox:
        return chatListSectionOf(room) == ChatListSection::inbox;
    case ChatListLens::updates:
        return chatListSectionOf(room) == ChatListSection::updates;
    case ChatListLens::calls:
    case ChatListLens::archived:
        break;
    }
    return false;
}

bool matchesChatSubtab(const ChatRoom& room, ChatSubtab subtab)
{
    if (!ChatRoomExtensions::inChatsLens(room))
        return false;
    switch (subtab) {
    case ChatSubtab::dms:
        return room.type == ChatRoomType::direct;
    case ChatSubtab::groups:
        return room.type == ChatRoomType::group;
    case ChatSubtab::unread:
        return chatLensUnread(room);
    }
    return false;
}

QList<ChatFilterPillSpec> chatFilterPills()
{
    return {{std::nullopt, QStringLiteral("All")},
            {ChatSubtab::unread, QStringLiteral("Unread")},
            {ChatSubtab::dms, QStringLiteral("DMs")},
            {ChatSubtab::groups, QStringLiteral("Groups")}};
}

bool countsInUnreadMail(const ChatRoom& room)
{
    return showsInMailLens(room, std::nullopt) && !ChatRoomExtensions::inChatsLens(room) && room.unreadCount > 0;
}

int unreadMailCount(const QList<ChatRoom>& rooms)
{
    return int(std::count_if(rooms.cbegin(), rooms.cend(), countsInUnreadMail));
}

bool countsInUnreadUpdates(const ChatRoom& room)
{
    return !room.parentRoomId && !room.isArchived && chatListSectionOf(room) == ChatListSection::updates
        && chatLensUnread(room);
}

int unreadUpdatesCount(const QList<ChatRoom>& rooms)
{
    return int(std::count_if(rooms.cbegin(), rooms.cend(), countsInUnreadUpdates));
}

int archivedLensCount(const QList<ChatRoom>& archived)
{
    return int(std::count_if(archived.cbegin(), archived.cend(),
                             [](const ChatRoom& room) { return room.isArchived && !room.parentRoomId; }));
}

const QList<ChatListFilterGroup>& chatListFilterGroups()
{
    static const QList<ChatListFilterGroup> groups{
        {QStringLiteral("Status"),
         {{ChatListFilter::unread, QStringLiteral("Unread")}, {ChatListFilter::mentions, QStringLiteral("Mentions")}}},
        {QStringLiteral("From"),
         {{ChatListFilter::people, QStringLiteral("People")},
          {ChatListFilter::groups, QStringLiteral("Groups")},
          {ChatListFilter::email, QStringLiteral("Email")},
          {ChatListFilter::apps, QStringLiteral("Apps")}}}};
    return groups;
}

QString chatListFilterLabel(ChatListFilter filter)
{
    for (const ChatListFilterGroup& group : chatListFilterGroups())
        for (const ChatListFilterOption& option : group.options)
            if (option.filter == filter)
                return option.label;
    return {};
}

} // namespace tolvik
