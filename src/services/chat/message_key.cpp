#include "services/chat/message_key.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_placements.h"

#include <QHashFunctions>

namespace tolvik {

MessageKey MessageKey::of(const ChatMessage& message)
{
    const Instant position = positionTimeOf(message);
    const qint64 sequence = message.placementSeqId ? *message.placementSeqId : message.serverSeqId.value_or(0);
    return MessageKey{position.micros(), sequence, message.id};
}

int MessageKey::compareTo(const MessageKey& other) const
{
    if (time != other.time)
        return time < other.time ? -1 : 1;
    if (sequence != other.sequence)
        return sequence < other.sequence ? -1 : 1;
    const int ids = QString::compare(messageId, other.messageId, Qt::CaseSensitive);
    return ids < 0 ? -1 : (ids > 0 ? 1 : 0);
}

size_t qHash(const MessageKey& key, size_t seed)
{
    return qHashMulti(seed, key.time, key.sequence, key.messageId);
}

} // namespace tolvik
