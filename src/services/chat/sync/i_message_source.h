#pragma once

#include "models/chat/messages/chat_message.h"
#include "services/chat/send_permit.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Kinds of one change of one message handed to a room's reconciler. Order
// matters: `deleted` and every later kind store a tombstone.
enum class MessageEventType
{
    insert,
    update,
    deleted,
};

struct MessageEvent
{
    MessageEventType type = MessageEventType::update;
    ChatMessage message;
};

// The wire side of chat messages: one send (gateway first, then HTTP) and
// the reads of ranges and history pages. The outbox, the sync processors
// and the reconcilers talk to this, so tests can put a fake in its place.
class IMessageSource
{
public:
    virtual ~IMessageSource() = default;

    // The stored message (status sent, the server sequence when given).
    [[nodiscard]] virtual QCoro::Task<ChatMessage> send(ChatMessage message, SendPermit permit) = 0;
    // Messages with a server sequence from `firstSeq` to `lastSeq`, both included.
    [[nodiscard]] virtual QCoro::Task<QList<ChatMessage>> fetchRange(QString roomId, qint64 firstSeq,
                                                                     qint64 lastSeq,
                                                                     std::optional<QString> clearedAt) = 0;
    // The newest history page of a room.
    [[nodiscard]] virtual QCoro::Task<QList<ChatMessage>> fetchPage(QString roomId,
                                                                    std::optional<QString> clearedAt,
                                                                    int pageSize = 50) = 0;
};

} // namespace tolvik
