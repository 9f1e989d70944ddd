#include "models/chat/rooms/meeting_rooms.h"

#include "models/chat/rooms/chat_audience.h"

#include <algorithm>
#include <vector>

namespace tolvik {
namespace {

bool meetingRoomTypePickable(ChatRoomType type)
{
    switch (type) {
    case ChatRoomType::direct:
    case ChatRoomType::group:
    case ChatRoomType::team:
    case ChatRoomType::project:
    case ChatRoomType::task:
        return true;
    default:
        return false;
    }
}

} // namespace

QList<ChatRoom> pickableRooms(const QList<ChatRoom>& rooms, const QString& query, const RoomDisplayName& displayName)
{
    const QString needle = query.trimmed().toLower();
    // Sorting places, not the rooms themselves: a room is a large record to move.
    std::vector<const ChatRoom*> picked;
    picked.reserve(rooms.size());
    for (const ChatRoom& room : rooms) {
        if (!meetingRoomTypePickable(room.type) || room.externalSource)
            continue;
        if (!needle.isEmpty() && !displayName(room).contains(needle, Qt::CaseInsensitive))
            continue;
        picked.push_back(&room);
    }
    // Rooms without a last message sort after every room that has one.
    std::stable_sort(picked.begin(), picked.end(), [](const ChatRoom* a, const ChatRoom* b) {
        if (!a->lastMessageAt || !b->lastMessageAt)
            return a->lastMessageAt.has_value() && !b->lastMessageAt.has_value();
        return *a->lastMessageAt > *b->lastMessageAt;
    });
    QList<ChatRoom> out;
    out.reserve(qsizetype(picked.size()));
    for (const ChatRoom* room : picked)
        out.append(*room);
    return out;
}

QList<ChatRoom> recordableRooms(const QList<ChatRoom>& rooms, const QString& query, const RoomDisplayName& displayName,
                                const QString& workspaceId)
{
    // The workspace's rules first: the search and the sort then see only what may be offered.
    QList<ChatRoom> filed;
    for (const ChatRoom& room : rooms) {
        if (room.teamId != workspaceId || room.visibility != RoomVisibility::workspace || room.parentRoomId
            || room.viewerAccessLevel == QStringLiteral("view") || room.leftAt)
            continue;
        filed.append(room);
    }
    return pickableRooms(filed, query, displayName);
}

bool roomHasGuests(const std::optional<ChatRoom>& room, const QList<ChatParticipant>& participants,
                   const std::optional<QString>& viewerId)
{
    if (!room || !viewerIsInternalMember(participants, viewerId))
        return false;
    if (room->hasExternalParticipants)
        return true;
    return std::any_of(participants.begin(), participants.end(), [](const ChatParticipant& p) {
        return p.membershipClass == QLatin1String("external") && p.actorKind != QStringLiteral("agent");
    });
}

bool viewerIsRoomGuest(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId)
{
    if (!viewerId || viewerId->isEmpty())
        return false;
    for (const ChatParticipant& participant : participants) {
        if (participant.id == *viewerId)
            return participant.membershipClass == QLatin1String("external");
    }
    return false;
}

bool notepadOpensBeside(const ChatRoom& room, const std::optional<QString>& notesDocumentId,
                        const std::optional<QString>& enhancedDocumentId)
{
    if ((!notesDocumentId && !enhancedDocumentId) || room.documentId)
        return false;
    if (!room.pinnedDocumentId)
        return true;
    return notesDocumentId && *room.pinnedDocumentId == *notesDocumentId;
}

} // namespace tolvik
