#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "utils/time/instant.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// The tick under one of the viewer's own messages, lowest first.
enum class TickState
{
    none,
    sent,
    delivered,
    read,
};

// One member's receipt for one message.
struct TickReceipt
{
    QString userId;
    std::optional<Instant> deliveredAt;
    std::optional<Instant> readAt;
};

// What the tick rule needs of a message.
struct TickMessage
{
    QString senderId;
    std::optional<QString> actorKind;
    Instant createdAt;
};

// Receipts raise a tick above what the message's own fields justify, never
// below it; members who joined after the message neither hold it back nor
// count towards it.
class TickCalculator
{
public:
    static TickState calc(TickState floor, const TickMessage& message,
                          const std::optional<QList<ChatParticipant>>& participants,
                          const QList<TickReceipt>& receipts);
};

// The lowest tick the message's own fields justify; they are trusted only
// where `trustPersisted` (every room but a group).
TickState persistedTickFloor(const ChatMessage& message, bool trustPersisted);

// The tick of a message from the group receipt sets (empty when it has none).
TickState resolveTick(const QSet<QString>& deliveredIds, bool trustPersisted, const ChatMessage& message,
                      const std::optional<QList<ChatParticipant>>& participants, const QSet<QString>& readIds);

} // namespace tolvik
