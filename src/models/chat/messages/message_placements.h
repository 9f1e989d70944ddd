#pragma once

#include "models/chat/threads/thread_derivations.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// A message shows in its home room and, as a placed copy, in other rooms and
// threads. The placed copy carries that room's sequence and time. These rules
// say where a message sits, how it counts there and who brought it.

// The part a message plays in one room's transcript.
enum class PlacementRole
{
    native,         // its home is the room (or it has none)
    ownAnchor,      // placed here and the message this thread was started on
    promotedAnchor, // placed here and the anchor of the thread that is its home
    included,       // any other placed message
};

// Where a message stands in time: its placement, else its move, else its creation.
Instant positionTimeOf(const ChatMessage& message);
// Placed in the room: a home room that is another one.
bool isPlacedIn(const ChatMessage& message, const QString& roomId);
// The placement sequence when placed in the room, else the server sequence.
std::optional<qint64> roomSeqOf(const ChatMessage& message, const QString& roomId);
// False only for a placement the server has not confirmed (no sequence yet).
bool countsInRoom(const ChatMessage& message, const QString& roomId);
// The rooms whose lists hold the message, in key order.
QStringList roomsHoldingMessage(const QMap<QString, QList<ChatMessage>>& messagesByRoom, const QString& messageId);

// Replies held locally: not the source message, confirmed here, not deleted, not system, counting as unread.
qint64 replyCount(const QList<ChatMessage>& messages, const ChatRoom& thread);
// The larger of the server's count and the local one; none when neither says anything.
std::optional<qint64> threadReplyCount(const ChatRoom& thread, const QList<ChatMessage>& messages);
bool roomHasReply(const ChatRoom& room, const QList<ChatMessage>& messages);
// "No replies yet", "1 reply", "<n> replies"; none for none.
std::optional<QString> replyCountLabel(std::optional<qint64> count);

// Who brought the message into the room: the placer, else the mover.
std::optional<QString> arrivedByOf(const ChatMessage& message, const QString& roomId);
// Whether a placed or moved message arriving in a room raises its unread count.
bool arrivalCountsUnread(const std::optional<QString>& arrivedBy, const ChatMessage& message,
                         std::optional<qint64> readSeq, std::optional<qint64> seq, const QString& viewerId,
                         bool roomIsOpen);

struct UnreadOnIncomingMessage
{
    // Whether an update that made a message readable in the room raises its unread count.
    static bool countsOnUpdate(const std::optional<QString>& viewerId, bool roomIsOpen, qint64 readSeq,
                               const ChatMessage& message, const QString& roomId, const QSet<QString>& countedIds);
};

// The placer named by a placement event's data.
std::optional<QString> placedByFrom(const Json& eventData);
// The event's message row with its placement written in ("placement_seq_id",
// "placed_at", "placed_by_actor_id"); none when there is no message object.
std::optional<Json> placedRowFrom(const Json& eventData);

// The thread's anchor moved to the front when it is held later in the list.
QList<ChatMessage> threadAnchorFirst(const QList<ChatMessage>& messages, const ChatRoom& thread);
// A new copy of a message, put where the room's copy was placed.
ChatMessage withPlacementOf(const ChatMessage& newCopy, const ChatMessage& roomCopy);
PlacementRole placementRole(const ChatMessage& message, const ChatRoom& room, const RoomsByMessage& threadsBySourceMessage);

} // namespace tolvik
