#include "models/chat/threads/thread_crumbs.h"

#include "core/chat/chat_preview_text.h"
#include "models/chat/rooms/chat_room.h"

#include <QSet>

namespace tolvik {

QList<ChatRoom> roomsAbove(const ChatRoom& thread, const RoomsById& rooms)
{
    QSet<QString> seen{thread.id};
    QList<ChatRoom> path;
    std::optional<QString> parentId = thread.parentRoomId;
    while (parentId && !parentId->isEmpty()) {
        if (seen.contains(*parentId))
            break;
        seen.insert(*parentId);
        const auto parent = rooms.constFind(*parentId);
        if (parent == rooms.cend())
            break;
        path.prepend(*parent);
        parentId = parent->parentRoomId;
    }
    return path;
}

QList<std::optional<ChatRoom>> threadCrumbSlots(const QList<ChatRoom>& rooms)
{
    QList<std::optional<ChatRoom>> slots;
    if (rooms.size() > 5) {
        slots << rooms.first() << std::nullopt << rooms.last();
        return slots;
    }
    for (const ChatRoom& room : rooms)
        slots << room;
    return slots;
}

std::optional<QString> threadLatestReplyLine(const ChatRoom& thread, const QString& senderLabel)
{
    if (!thread.lastMessageContent || thread.lastMessageContent->isEmpty() || !thread.lastMessageAt)
        return std::nullopt;
    // The message the thread hangs under is no reply.
    if (thread.lastMessageId && thread.sourceMessageId && *thread.lastMessageId == *thread.sourceMessageId)
        return std::nullopt;
    QString preview = chatPreviewText(*thread.lastMessageContent);
    if (preview.isEmpty())
        preview = thread.lastMessageContent->trimmed();
    if (preview.isEmpty())
        return std::nullopt;
    if (senderLabel.isEmpty())
        return preview;
    return senderLabel + QStringLiteral(": ") + preview;
}

} // namespace tolvik
