#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace tolvik {

struct ChatMessage;

// Moves of messages between rooms: the targets, the server's answer, the
// inbox event, the markers a move leaves behind and the rule that hides what
// a marker says was moved away.

// move: the messages leave the source room; place: they stay and also show in the target.
enum class MoveMode { move, place };
// "move" or "place".
QString moveModeWire(MoveMode mode);

// An existing room.
struct MoveToRoom
{
    QString targetRoomId;

    bool operator==(const MoveToRoom&) const = default;
};

// A new thread made by the move; the title is trimmed and none when empty.
struct MoveToNewThread
{
    std::optional<QString> title;
    bool isPrivate = false;

    bool operator==(const MoveToNewThread&) const = default;
};

using MoveTarget = std::variant<MoveToRoom, MoveToNewThread>;

struct MovedMessage
{
    QString messageId;
    std::optional<qint64> serverSeqId;

    bool operator==(const MovedMessage&) const = default;
};

// The server's answer to a move.
struct MoveResult
{
    std::optional<QString> moveId;
    std::optional<QString> targetRoomId;
    std::optional<QString> markerMessageId;
    QList<MovedMessage> moved;
    QStringList unpinnedMessageIds;

    static MoveResult fromJson(const Json& answer);
};

// A moved event received for one room.
struct MovedEvent
{
    QString fromRoomId;
    QStringList messageIds;
    std::vector<Json> messages; // server rows for the receiving room
    // The receiving room is the source, or no rows came: take the ids out of it.
    bool isRemoval = false;

    static MovedEvent fromInbox(const QString& roomId, const Json& data);
};

// The system message a move leaves in its source room.
struct MovedMarker
{
    QStringList messageIds;
    qint64 count = 0;
    std::optional<QString> movedByActorId;
    std::optional<QString> pendingMoveRequestId; // only on the local marker of an unconfirmed move
};

// The system message a thread move leaves behind.
struct ThreadMovedMarker
{
    std::optional<QString> toRoomId;
    std::optional<QString> toTitle;
    std::optional<QString> anchorMessageId;
    std::optional<QString> callSessionPk;
};

std::optional<MovedMarker> movedMarkerOf(const ChatMessage& message);
std::optional<ThreadMovedMarker> threadMovedMarkerOf(const ChatMessage& message);

// Message id -> when a confirmed marker says it was moved away (the latest marker wins).
QHash<QString, Instant> movedAwayAt(const QList<ChatMessage>& messages);
// The messages without those moved away, except ones moved back in later; the
// given list itself when nothing goes.
QList<ChatMessage> dropMovedMessages(const QList<ChatMessage>& messages);

// "move-" and the request id.
QString localMoveMarkerId(const QString& requestId);
// The marker shown in the source room while a move waits for the server.
ChatMessage localMoveMarker(const QString& actorId, const QString& actorName, const QStringList& messageIds,
                            const QString& requestId, const QString& sourceRoomId,
                            const std::optional<QString>& targetRoomId, const std::optional<QString>& targetTitle,
                            std::optional<Instant> now = std::nullopt);
// The local marker as the server confirmed it: the server's marker id, the
// move id (else the marker id) and the pins the move removed; no longer optimistic.
ChatMessage confirmedMoveMarker(const ChatMessage& localMarker, const MoveResult& result, const QString& markerMessageId);

} // namespace tolvik
