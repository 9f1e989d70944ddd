#include "models/chat/rooms/tick_calculator.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"

#include <QHash>

namespace tolvik {

namespace {

TickState tickAtLeastSent(TickState floor)
{
    return floor == TickState::none ? TickState::sent : floor;
}

} // namespace

TickState TickCalculator::calc(TickState floor, const TickMessage& message,
                               const std::optional<QList<ChatParticipant>>& participants,
                               const QList<TickReceipt>& receipts)
{
    if (isAgentActor(message.actorKind))
        return TickState::none;
    if (!participants)
        return floor;
    const Instant sentAt = message.createdAt;

    bool anyRecipient = false;
    QStringList eligible;
    for (const ChatParticipant& participant : *participants) {
        if (participant.id == message.senderId || participant.isAgent())
            continue;
        anyRecipient = true;
        if (!participant.joinedAt || *participant.joinedAt <= sentAt)
            eligible.append(participant.id);
    }
    if (!anyRecipient)
        return TickState::none;
    if (eligible.isEmpty())
        return tickAtLeastSent(floor);

    QHash<QString, const TickReceipt*> byUser;
    for (const TickReceipt& receipt : receipts)
        byUser.insert(receipt.userId, &receipt);
    bool allRead = true;
    bool anyDelivered = false;
    for (const QString& id : eligible) {
        const TickReceipt* receipt = byUser.value(id);
        if (!receipt) {
            allRead = false;
            continue;
        }
        const bool readAfterSending = receipt->readAt && *receipt->readAt >= sentAt;
        if (!readAfterSending)
            allRead = false;
        if (readAfterSending || receipt->deliveredAt)
            anyDelivered = true;
    }
    if (allRead)
        return TickState::read;
    if (anyDelivered)
        return floor == TickState::read ? floor : TickState::delivered;
    return tickAtLeastSent(floor);
}

TickState persistedTickFloor(const ChatMessage& message, bool trustPersisted)
{
    const bool read = trustPersisted && message.isRead;
    const bool delivered = trustPersisted && message.deliveredRecipientAt.has_value();
    switch (resolveDmTick(delivered, read, message.status)) {
    case MessageTick::readBlue:
        return TickState::read;
    case MessageTick::deliveredGray:
        return TickState::delivered;
    case MessageTick::single:
        break;
    }
    return TickState::sent;
}

TickState resolveTick(const QSet<QString>& deliveredIds, bool trustPersisted, const ChatMessage& message,
                      const std::optional<QList<ChatParticipant>>& participants, const QSet<QString>& readIds)
{
    if (message.status == MessageStatus::pending)
        return TickState::none;
    const TickState floor = persistedTickFloor(message, trustPersisted);

    QList<TickReceipt> receipts;
    QSet<QString> seen;
    for (const QSet<QString>* ids : {&readIds, &deliveredIds}) {
        for (const QString& id : *ids) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            receipts.append(TickReceipt{id, deliveredIds.contains(id) ? std::optional<Instant>(message.createdAt) : std::nullopt,
                                        readIds.contains(id) ? std::optional<Instant>(message.createdAt) : std::nullopt});
        }
    }
    const TickMessage tickMessage{message.senderId, message.actorKind, message.createdAt};
    std::optional<QList<ChatParticipant>> members = participants;
    if (members && members->isEmpty())
        members.reset();
    return TickCalculator::calc(floor, tickMessage, members, receipts);
}

} // namespace tolvik
