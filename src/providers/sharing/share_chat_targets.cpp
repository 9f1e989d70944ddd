#include "providers/sharing/share_chat_targets.h"

#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/sharing/share_providers.h"
#include "providers/users/user_cache_notifier.h"

namespace tolvik {

namespace {

// May the signed-in user post here, and would posting seat the item?
bool shareChatMaySeatPost(const ChatRoom& room, const QList<ChatParticipant>* participants, const QString& myId)
{
    if (participants && !participants->isEmpty()) {
        for (const ChatParticipant& participant : *participants) {
            if (participant.id != myId)
                continue;
            if (participant.membershipClass == QLatin1String("external"))
                return false;
            return participant.accessLevel != QLatin1String("view");
        }
        return false;
    }
    return room.participantIds.contains(myId);
}

} // namespace

QList<ChatRoom> shareableRooms(const QList<ChatRoom>& rooms, const QMap<QString, QList<ChatParticipant>>& participants,
                               const std::optional<QString>& myUserId)
{
    QList<ChatRoom> out;
    if (!myUserId || myUserId->isEmpty())
        return out;
    for (const ChatRoom& room : rooms) {
        if (room.parentRoomId)
            continue;
        if (room.externalSource && !room.externalSource->isEmpty())
            continue;
        if (room.type == ChatRoomType::mail || (room.mailAggregationType && !room.mailAggregationType->isEmpty()))
            continue;
        if (room.type == ChatRoomType::assistant || room.isPending)
            continue;
        const auto known = participants.constFind(room.id);
        if (!shareChatMaySeatPost(room, known == participants.constEnd() ? nullptr : &*known, *myUserId))
            continue;
        out.append(room);
    }
    return out;
}

const Computed<QList<ShareChatTarget>> shareChatTargetsProvider{"shareChatTargetsProvider", [](Watch& w) {
    const std::optional<QString> me = w.watch(shareUserIdProvider);
    const QList<ChatRoom> rooms = w.watch(allRoomsProvider);
    const RoomRosterMap participants = w.watch(chatProvider).participantsByChatId;
    ChatRoomExtensions::Users users;
    for (const User& user : w.watch(userCacheProvider).users)
        users.insert(user.id, user);
    QList<ShareChatTarget> out;
    for (const ChatRoom& room : shareableRooms(rooms, participants, me)) {
        const QList<ChatParticipant> roster = participants.value(room.id);
        out.append(ShareChatTarget{room.id, ChatRoomExtensions::resolveDisplayName(room, me, roster, users),
                                   ChatRoomExtensions::resolveAvatarUrl(room, me, roster, users)});
    }
    return out;
}};

} // namespace tolvik
