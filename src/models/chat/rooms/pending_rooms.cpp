#include "models/chat/rooms/pending_rooms.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_titles.h"

namespace tolvik {

namespace {

// The fields both kinds of pending thread share.
ChatRoom pendingRoomsBase(const QString& creatorId, const ChatRoom& parent, Instant now)
{
    ChatRoom room;
    room.type = parent.type;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    room.participantIds = parent.participantIds;
    room.teamId = parent.teamId;
    room.allowAiAssistant = true;
    room.notificationSettings = ChatRoom::defaultNotificationSettings();
    room.createdBy = creatorId;
    room.createdAt = now;
    room.updatedAt = now;
    room.isPending = true;
    room.parentRoomId = parent.id;
    room.rootRoomId = parent.rootRoomId.value_or(parent.id);
    room.threadDepth = parent.threadDepth + 1;
    room.mirrorKnown = true;
    return room;
}

} // namespace

ChatRoom buildPendingThreadRoom(const QString& creatorId, const ChatRoom& parent, bool isPrivate,
                                const ChatMessage& source, Instant now)
{
    ChatRoom room = pendingRoomsBase(creatorId, parent, now);
    room.id = pendingThreadRoomId(source.id);
    room.name = threadTitle(source);
    room.sourceMessageId = source.id;
    // A private message's thread never lets the rest of the parent in.
    room.inheritsMembership = !isPrivate && source.audience != QLatin1String("private");
    return room;
}

ChatRoom buildPendingStandaloneThreadRoom(const QString& creatorId, const ChatRoom& parent, bool isPrivate,
                                          Instant now)
{
    ChatRoom room = pendingRoomsBase(creatorId, parent, now);
    room.id = pendingStandaloneRoomId(now);
    room.name = QStringLiteral("New conversation");
    room.inheritsMembership = !isPrivate;
    return room;
}

std::optional<bool> viewerIsSoleHumanInThread(const QList<ChatParticipant>& members,
                                              const std::optional<QString>& viewerId)
{
    if (!viewerId)
        return std::nullopt;
    bool listed = false;
    bool otherHuman = false;
    for (const ChatParticipant& member : members) {
        if (member.id == *viewerId)
            listed = true;
        else if (!member.isAgent())
            otherHuman = true;
    }
    if (!listed)
        return std::nullopt;
    return !otherHuman;
}

std::optional<QString> anchorJumpRoomId(const ChatRoom& thread, const std::optional<ChatRoom>& parent)
{
    if (parent && parent->parentRoomId)
        return parent->id;
    if (thread.rootRoomId)
        return thread.rootRoomId;
    return thread.parentRoomId;
}

std::optional<ChatMessage> heldThreadAnchor(const ChatRoom& room, const QList<ChatMessage>& parentCached,
                                            const QHash<QString, ChatMessage>& keptAnchors)
{
    if (!room.sourceMessageId || !room.parentRoomId)
        return std::nullopt;
    for (const ChatMessage& message : parentCached) {
        if (message.id == *room.sourceMessageId)
            return message;
    }
    const auto kept = keptAnchors.constFind(room.id);
    if (kept == keptAnchors.constEnd())
        return std::nullopt;
    return *kept;
}

QString agentTurnsRoomId(const ChatRoom& room)
{
    if (room.isPending && room.inheritsMembership)
        return room.rootRoomId.value_or(room.parentRoomId.value_or(room.id));
    return room.id;
}

void handleThreadSendFailure(const std::exception_ptr& error, bool onScreen,
                             const std::function<void(const std::exception_ptr&)>& markFailed,
                             const std::function<void(const std::exception_ptr&)>& report)
{
    if (!onScreen)
        return;
    if (markFailed)
        markFailed(error);
    if (report)
        report(error);
}

} // namespace tolvik
