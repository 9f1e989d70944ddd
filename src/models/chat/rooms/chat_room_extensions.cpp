#include "models/chat/rooms/chat_room_extensions.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/room_title_text.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/user/user.h"

#include <algorithm>

namespace tolvik {

namespace {

// Empty and missing texts count alike.
bool roomTextCounts(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

bool roomHasMailFlag(const ChatRoom& room)
{
    return room.hasEmailGuests || room.hasInboundEmail || room.hasOutboundEmail;
}

} // namespace

QString ChatRoomExtensions::defaultTitle(ChatRoomType type)
{
    switch (type) {
    case ChatRoomType::direct: return QStringLiteral("Direct Message");
    case ChatRoomType::group: return QStringLiteral("Group Chat");
    case ChatRoomType::team: return QStringLiteral("Team Chat");
    case ChatRoomType::project: return QStringLiteral("Project Chat");
    case ChatRoomType::task: return QStringLiteral("Task Discussion");
    case ChatRoomType::mail: return QStringLiteral("Mail Chat");
    case ChatRoomType::contact: return QStringLiteral("Contact");
    case ChatRoomType::meeting: return QStringLiteral("Meeting");
    case ChatRoomType::assistant: return QStringLiteral("Wendo");
    case ChatRoomType::document: return QStringLiteral("Document Discussion");
    case ChatRoomType::embed:
    case ChatRoomType::unknown: break;
    }
    return QStringLiteral("Chat");
}

QString ChatRoomExtensions::displayName(const ChatRoom& room)
{
    if (room.parentRoomId)
        return roomTitleText(room.name, QStringLiteral("Thread"));
    if (room.embed)
        return room.embed->title(room.name);
    if (roomTextCounts(room.name))
        return *room.name;
    return defaultTitle(room.type);
}

QString ChatRoomExtensions::resolveDisplayName(const ChatRoom& room, const std::optional<QString>& viewerId,
                                               const QList<ChatParticipant>& participants, const Users& users)
{
    if (roomTextCounts(room.externalSource) && roomTextCounts(room.name))
        return *room.name;
    if (room.parentRoomId || room.embed || room.type != ChatRoomType::direct)
        return displayName(room);
    const QString peerId = resolvePeerId(room, viewerId, participants);
    if (!peerId.isEmpty()) {
        const auto user = users.constFind(peerId);
        if (user != users.constEnd() && !user->displayName.isEmpty())
            return user->displayName;
    }
    if (const auto peer = dmPeerParticipant(viewerId, participants); peer && !peer->name.isEmpty())
        return peer->name;
    if (const auto member = directPeer(room, viewerId); member && !member->displayName.isEmpty())
        return member->displayName;
    if (viewerId && *viewerId == room.createdBy && roomTextCounts(room.name))
        return *room.name;
    return QStringLiteral("Direct Message");
}

QString ChatRoomExtensions::resolvePeerId(const ChatRoom& room, const std::optional<QString>& viewerId,
                                          const QList<ChatParticipant>& participants)
{
    if (const auto peer = dmPeerParticipant(viewerId, participants))
        return peer->id;
    if (const auto member = directPeer(room, viewerId))
        return member->actorId;
    if (participants.isEmpty())
        return otherParticipantId(room, viewerId);
    const QString reserved = reservedActorId();
    for (const QString& id : room.participantIds) {
        if ((viewerId && id == *viewerId) || id == reserved)
            continue;
        const bool listed = std::any_of(participants.cbegin(), participants.cend(),
                                        [&](const ChatParticipant& p) { return p.id == id; });
        if (!listed)
            return id;
    }
    return QString();
}

QString ChatRoomExtensions::otherParticipantId(const ChatRoom& room, const std::optional<QString>& viewerId)
{
    if (!viewerId)
        return QString();
    const QString reserved = reservedActorId();
    for (const QString& id : room.participantIds) {
        if (id != *viewerId && id != reserved)
            return id;
    }
    return QString();
}

std::optional<DirectMember> ChatRoomExtensions::directPeer(const ChatRoom& room, const std::optional<QString>& viewerId)
{
    if (!room.directMembers || !viewerId)
        return std::nullopt;
    for (const DirectMember& member : *room.directMembers) {
        if (member.actorId != *viewerId)
            return member;
    }
    return std::nullopt;
}

std::optional<ChatParticipant> ChatRoomExtensions::dmPeerParticipant(const std::optional<QString>& viewerId,
                                                                     const QList<ChatParticipant>& participants)
{
    if (!viewerId)
        return std::nullopt;
    for (const ChatParticipant& p : participants) {
        if (p.id != *viewerId && !isAgentActor(p.actorKind))
            return p;
    }
    return std::nullopt;
}

std::optional<QString> ChatRoomExtensions::resolveAvatarUrl(const ChatRoom& room, const std::optional<QString>& viewerId,
                                                            const QList<ChatParticipant>& participants,
                                                            const Users& users)
{
    if (roomTextCounts(room.externalSource) || room.type != ChatRoomType::direct)
        return roomTextCounts(room.avatarUrl) ? room.avatarUrl : std::nullopt;
    const QString peerId = resolvePeerId(room, viewerId, participants);
    const auto user = users.constFind(peerId);
    if (user != users.constEnd() && roomTextCounts(user->avatarUrl))
        return user->avatarUrl;
    if (const auto peer = dmPeerParticipant(viewerId, participants); peer && roomTextCounts(peer->avatar))
        return peer->avatar;
    if (const auto member = directPeer(room, viewerId); member && roomTextCounts(member->avatarUrl))
        return member->avatarUrl;
    return std::nullopt;
}

bool ChatRoomExtensions::isAgentRoom(const ChatRoom& room, const std::optional<QString>& viewerId,
                                     const QList<ChatParticipant>& participants)
{
    if (room.type == ChatRoomType::assistant)
        return true;
    if (room.type != ChatRoomType::direct || !viewerId)
        return false;
    if (dmPeerParticipant(viewerId, participants) || directPeer(room, viewerId))
        return false;
    const QString reserved = reservedActorId();
    return std::any_of(participants.cbegin(), participants.cend(), [&](const ChatParticipant& p) {
        return p.id != *viewerId && p.id != reserved && isAgentActor(p.actorKind);
    });
}

std::optional<QString> ChatRoomExtensions::purposeBuiltAgentId(const ChatRoom& room, const std::optional<QString>& viewerId,
                                                               const QList<ChatParticipant>& participants)
{
    if (!isAgentRoom(room, viewerId, participants))
        return std::nullopt;
    for (const ChatParticipant& p : participants) {
        if (viewerId && p.id == *viewerId)
            continue;
        if (isAgentActor(p.actorKind))
            return p.purposeBuiltSeat ? std::optional<QString>(p.id) : std::nullopt;
    }
    return std::nullopt;
}

bool ChatRoomExtensions::isMuted(const ChatRoom& room)
{
    if (room.notificationLevel)
        return *room.notificationLevel == QLatin1String("none");
    return room.notificationSettings.value(QStringLiteral("muted"), false);
}

bool ChatRoomExtensions::inChatsLens(const ChatRoom& room)
{
    return !(roomHasMailFlag(room) && room.internalMemberCount == 1);
}

bool ChatRoomExtensions::isBridgedMailRoom(const ChatRoom& room)
{
    return room.type == ChatRoomType::mail || room.mailSource == QStringLiteral("gmail");
}

std::optional<QString> ChatRoomExtensions::mailListPreview(const ChatRoom& room)
{
    if (roomHasMailFlag(room) && roomTextCounts(room.mailSubject))
        return room.mailSubject;
    return std::nullopt;
}

bool ChatRoomExtensions::isWorkspaceRoomOf(const ChatRoom& room, const QString& teamId)
{
    return room.teamId == teamId && !room.parentRoomId && !room.taskId && !room.documentId
        && room.type != ChatRoomType::direct && room.type != ChatRoomType::assistant && room.type != ChatRoomType::embed
        && !roomTextCounts(room.externalSource) && room.type != ChatRoomType::mail && !room.mailAggregationType;
}

bool ChatRoomExtensions::isUserAdmin(const ChatRoom& room, const QString& userId)
{
    return room.adminIds.contains(userId);
}

bool ChatRoomExtensions::canEditIdentity(const ChatRoom& room, const QString& userId)
{
    return isUserAdmin(room, userId) || userId == room.createdBy;
}

bool ChatRoomExtensions::hasMember(const ChatRoom& room, const std::optional<QString>& userId)
{
    if (!userId)
        return false;
    if (room.participantIds.contains(*userId))
        return true;
    if (!room.directMembers)
        return false;
    return std::any_of(room.directMembers->cbegin(), room.directMembers->cend(),
                       [&](const DirectMember& m) { return m.actorId == *userId; });
}

bool ChatMessageExtensions::hasFile(const ChatMessage& message)
{
    return roomTextCounts(message.fileUrl);
}

} // namespace tolvik
