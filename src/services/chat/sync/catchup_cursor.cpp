#include "services/chat/sync/catchup_cursor.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_placements.h"

#include <algorithm>

namespace tolvik {

std::optional<qint64> nextCatchupSeqCursor(const QList<ChatMessage>& messages, const QString& roomId)
{
    std::optional<qint64> cursor;
    for (const ChatMessage& message : messages) {
        if (const std::optional<qint64> seq = roomSeqOf(message, roomId))
            cursor = cursor ? std::max(*cursor, *seq) : *seq;
    }
    return cursor;
}

CatchupPartition partitionCatchupRooms(const QMap<QString, qint64>& cursors)
{
    CatchupPartition partition;
    for (auto it = cursors.cbegin(); it != cursors.cend(); ++it) {
        if (it.value() > 0)
            partition.bySequence.insert(it.key(), it.value());
        else
            partition.reload << it.key();
    }
    return partition;
}

} // namespace tolvik
