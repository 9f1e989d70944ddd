#include "models/chat/rooms/call_chat_rooms.h"

#include "core/chat/chat_preview_text.h"
#include "core/chat/mention_tokens.h"
#include "core/chat/url_brackets.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/time/clock.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

bool callChatRoomCounts(const ChatRoom& room, const QString& roomId, const std::optional<QString>& threadId)
{
    return room.id == roomId || (threadId && room.id == *threadId);
}

} // namespace

std::optional<CallChatReply> CallReplyMark::take(const CallChatKey& key, const CallChat& value, Instant now)
{
    const std::optional<Instant> at = value.reply ? value.reply->at : std::nullopt;
    if (!_knownUntil) {
        if (!value.listed)
            return std::nullopt;
        _knownUntil = at && *at > now ? *at : now;
        _key = key;
        return std::nullopt;
    }
    if (_key != key) {
        _key = key;
        if (at && *at > *_knownUntil)
            _knownUntil = *at;
        return std::nullopt;
    }
    if (at && *at > *_knownUntil) {
        _knownUntil = *at;
        return value.reply;
    }
    return std::nullopt;
}

QList<ChatRoom> callChatRooms(const QList<ChatRoom>& rooms, const QString& roomId,
                              const std::optional<QString>& threadId)
{
    QList<ChatRoom> found;
    for (const ChatRoom& room : rooms)
        if (callChatRoomCounts(room, roomId, threadId))
            found.append(room);
    return found;
}

QString callChatPreviewText(const QString& text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString cleaned = stripUrlBrackets(cleanMentionTokens(text));
    cleaned.replace(tags, QStringLiteral(" "));
    cleaned.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Unlike chatPreviewText, markup alone leaves nothing: such a reply is not shown.
    const QString plain = markdownToPreview(cleaned);
    return plain.isEmpty() ? cleaned.trimmed() : plain;
}

qint64 callChatUnread(const QList<ChatRoom>& rooms, const QString& roomId, const std::optional<QString>& threadId)
{
    qint64 total = 0;
    for (const ChatRoom& room : rooms) {
        if (callChatRoomCounts(room, roomId, threadId))
            total += room.unreadCount;
    }
    return total;
}

std::optional<CallChatReply> latestCallChatReply(const QList<ChatRoom>& rooms, const QString& roomId,
                                                 const std::optional<QString>& threadId)
{
    std::optional<CallChatReply> best;
    for (const ChatRoom& room : rooms) {
        if (!callChatRoomCounts(room, roomId, threadId) || room.lastMessageSenderKind != QStringLiteral("agent")
            || !room.lastMessageId)
            continue;
        const QString text = callChatPreviewText(room.lastMessageContent.value_or(QString()));
        if (text.isEmpty())
            continue;
        const bool later = !best || (room.lastMessageAt && (!best->at || *room.lastMessageAt > *best->at));
        if (later)
            best = CallChatReply{room.lastMessageAt, *room.lastMessageId, room.id, room.lastMessageSender,
                                 room.lastMessageSenderId, text};
    }
    return best;
}

ChatRoom callPlaceholderRoom(const QString& id, const std::optional<QString>& name, const QString& createdBy)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.type = ChatRoomType::group;
    room.isPrivate = true;
    room.visibility = RoomVisibility::private_;
    room.allowAiAssistant = true;
    room.notificationSettings = ChatRoom::defaultNotificationSettings();
    room.createdBy = createdBy;
    room.createdAt = Clock::instance().now();
    room.updatedAt = room.createdAt;
    room.inheritsMembership = true;
    return room;
}

} // namespace tolvik
