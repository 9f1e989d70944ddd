#include "models/chat/call_chat_rooms.h"

#include "core/chat/mention_tokens.h"
#include "core/chat/url_brackets.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

bool callChatRoomCounts(const ChatRoom& room, const QString& roomId, const std::optional<QString>& threadId)
{
    return room.id == roomId || (threadId && room.id == *threadId);
}

QString callChatMarkdownToPlain(QString text)
{
    static const QRegularExpression link(QStringLiteral(R"(!?\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression lineMarks(QStringLiteral(R"((?m)^[ \t]*(?:#{1,6}[ \t]+|>[ \t]?|[-*+][ \t]+|\d+\.[ \t]+))"));
    static const QRegularExpression emphasis(QStringLiteral(R"((\*\*|__|~~|`+|(?<!\w)[*_]|[*_](?!\w)))"));
    text.replace(link, QStringLiteral("\\1"));
    text.replace(lineMarks, QString());
    text.replace(emphasis, QString());
    return text;
}

} // namespace

QString callChatPreviewText(const QString& text)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n\\x{00A0}]+"));
    QString cleaned = stripUrlBrackets(cleanMentionTokens(text));
    cleaned.replace(tags, QStringLiteral(" "));
    cleaned.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    QString plain = callChatMarkdownToPlain(cleaned);
    plain.replace(blanks, QStringLiteral(" "));
    plain = plain.trimmed();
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

} // namespace tolvik
