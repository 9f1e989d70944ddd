#include "providers/chat/sends/send_origin.h"

#include "utils/time/clock.h"

namespace tolvik {

namespace {

// Read and raised on the event loop only; ids stay distinct through their time part.
qint64 sendOriginCounter = 0;

} // namespace

SendOrigin::SendOrigin(User user, QString roomId, std::optional<ChatMessage> replyParent)
    : _user(std::move(user))
    , _roomId(std::move(roomId))
    , _replyParent(std::move(replyParent))
    , _createdAt(Clock::instance().now())
{
    const qint64 micros = Clock::instance().now().micros();
    _localId = QStringLiteral("local_%1_%2").arg(micros).arg(sendOriginCounter++);
}

ChatMessage SendOrigin::text(const QString& content, const QList<MessageMention>& mentions, bool isForwarded,
                             const std::optional<QString>& replyToId) const
{
    return pendingTextRow(_user, _localId, _roomId, _createdAt, content, mentions, isForwarded, replyToId);
}

ChatMessage pendingTextRow(const User& author, const QString& id, const QString& roomId, Instant createdAt,
                           const QString& content, const QList<MessageMention>& mentions, bool isForwarded,
                           const std::optional<QString>& replyToId)
{
    ChatMessage row;
    row.id = id;
    row.roomId = roomId;
    row.content = content;
    row.messageType = MessageType::text;
    row.senderId = author.id;
    row.senderName = author.displayName;
    row.senderAvatar = author.avatarUrl;
    row.createdAt = createdAt;
    row.replyToId = replyToId;
    row.mentions = mentions;
    row.isDelivered = true;
    row.isRead = false;
    row.isOptimistic = false;
    row.isForwarded = isForwarded;
    row.audience = QStringLiteral("internal");
    row.status = MessageStatus::pending;
    row.retryCount = 0;
    row.downloadStatus = 0;
    return row;
}

} // namespace tolvik
