// Receipts and ticks of the viewer's own messages on the chat state holder.
#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/sends/own_message_ticks.h"

namespace tolvik {

void ChatNotifier::advanceOwnMessageTick(const QString& roomId, const QString& messageId, const QString& senderId,
                                         MessageStatus status)
{
    ownTicks().advanceOwnMessageTick(roomId, messageId, senderId, status);
}

QCoro::Task<void> ChatNotifier::settleReceipts(QString roomId, std::optional<QString> ownUserId)
{
    return ownTicks().settleReceipts(std::move(roomId), std::move(ownUserId));
}

} // namespace tolvik
