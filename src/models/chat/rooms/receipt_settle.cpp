#include "models/chat/rooms/receipt_settle.h"

#include "models/chat/messages/chat_message.h"

namespace tolvik {

QStringList unsettledOwnMessageIds(const QList<ChatMessage>& messages, Instant now, const QString& viewerId)
{
    const Instant since = now.plusMicros(-kOwnReceiptSettleSeconds * 1000000);
    QStringList ids;
    for (const ChatMessage& message : messages) {
        if (message.senderId == viewerId && !message.isRead && message.status != MessageStatus::read
            && message.createdAt > since)
            ids << message.id;
    }
    return ids;
}

} // namespace tolvik
