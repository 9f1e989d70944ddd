#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Which rooms a meeting or a recording may be posted to, and who counts as a room's guest.
namespace tolvik {

using RoomDisplayName = std::function<QString(const ChatRoom&)>;

// Conversations a meeting may be posted to, newest message first.
QList<ChatRoom> pickableRooms(const QList<ChatRoom>& rooms, const QString& query, const RoomDisplayName& displayName);
// Pickable rooms of the workspace the viewer may file a recording into.
QList<ChatRoom> recordableRooms(const QList<ChatRoom>& rooms, const QString& query, const RoomDisplayName& displayName,
                                const QString& workspaceId);

// Whether an internal viewer should be offered to invite the room's guests too.
bool roomHasGuests(const std::optional<ChatRoom>& room, const QList<ChatParticipant>& participants,
                   const std::optional<QString>& viewerId);
bool viewerIsRoomGuest(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId);
// Whether the room opens a meeting's notepad beside itself: the call has notes or enhanced notes,
// the room is no document's, and its pinned document (if any) is the notes.
bool notepadOpensBeside(const ChatRoom& room, const std::optional<QString>& notesDocumentId,
                        const std::optional<QString>& enhancedDocumentId);

} // namespace tolvik
