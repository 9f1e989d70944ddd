#include "providers/chat/rooms/room_changes.h"

#include "models/chat/rooms/chat_room.h"

namespace tolvik {

ChangeFields roomChangeFields(const ChatRoom& before, const ChatRoom& after)
{
    ChangeFields fields = 0;
    if (before.activityAt() != after.activityAt() || before.createdAt != after.createdAt)
        fields |= RoomChange::activity;
    if (before.lastMessageId != after.lastMessageId || before.lastMessageAt != after.lastMessageAt
        || before.lastMessageContent != after.lastMessageContent || before.lastMessageSender != after.lastMessageSender
        || before.lastMessageSenderId != after.lastMessageSenderId
        || before.lastMessageSenderKind != after.lastMessageSenderKind
        || before.lastMessageAudience != after.lastMessageAudience)
        fields |= RoomChange::lastMessage;
    if (before.unreadCount != after.unreadCount || before.unreadMentionCount != after.unreadMentionCount
        || before.markedUnread != after.markedUnread)
        fields |= RoomChange::unread;
    if (before.name != after.name || before.avatarUrl != after.avatarUrl || before.type != after.type
        || before.participantIds != after.participantIds || before.teamId != after.teamId
        || before.parentRoomId != after.parentRoomId || before.isPending != after.isPending
        || before.directMembers != after.directMembers || before.embed != after.embed
        || before.externalSource != after.externalSource)
        fields |= RoomChange::identity;
    if (before.isArchived != after.isArchived)
        fields |= RoomChange::archived;
    // The rest: the room with every field above put back as it was.
    ChatRoom rest = after;
    rest.lastMessageId = before.lastMessageId;
    rest.lastMessageAt = before.lastMessageAt;
    rest.viewerLastActivityAt = before.viewerLastActivityAt;
    rest.createdAt = before.createdAt;
    rest.lastMessageContent = before.lastMessageContent;
    rest.lastMessageSender = before.lastMessageSender;
    rest.lastMessageSenderId = before.lastMessageSenderId;
    rest.lastMessageSenderKind = before.lastMessageSenderKind;
    rest.lastMessageAudience = before.lastMessageAudience;
    rest.unreadCount = before.unreadCount;
    rest.unreadMentionCount = before.unreadMentionCount;
    rest.markedUnread = before.markedUnread;
    rest.name = before.name;
    rest.avatarUrl = before.avatarUrl;
    rest.type = before.type;
    rest.participantIds = before.participantIds;
    rest.teamId = before.teamId;
    rest.parentRoomId = before.parentRoomId;
    rest.isPending = before.isPending;
    rest.directMembers = before.directMembers;
    rest.embed = before.embed;
    rest.externalSource = before.externalSource;
    rest.isArchived = before.isArchived;
    if (!(rest == before))
        fields |= RoomChange::other;
    return fields;
}

} // namespace tolvik
