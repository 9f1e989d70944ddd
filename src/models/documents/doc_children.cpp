#include "models/documents/doc_children.h"

#include "core/chat/mention_tokens.h"
#include "core/documents/entity_id.h"
#include "models/chat/rooms/chat_room.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

bool hasDocChildren(const std::optional<QString>& text, int threadRoomCount)
{
    if (threadRoomCount > 0)
        return true;
    return text && !parseMentionTokens(*text).isEmpty();
}

QList<ChatRoom> docThreadRooms(const QList<ChatRoom>& rooms, const QString& pageId)
{
    QList<ChatRoom> threads;
    const auto discussion = std::find_if(rooms.cbegin(), rooms.cend(), [&pageId](const ChatRoom& room) {
        return room.documentId && *room.documentId == pageId;
    });
    if (discussion == rooms.cend())
        return threads;
    const QString discussionId = discussion->id;
    for (const ChatRoom& room : rooms) {
        if (room.parentRoomId && *room.parentRoomId == discussionId)
            threads.append(room);
    }
    return threads;
}

DocChildren docChildren(const std::optional<QString>& text, const QList<DocCommentThread>& threads)
{
    DocChildren children;
    QList<DocCommentThread> ordered = threads;
    std::stable_sort(ordered.begin(), ordered.end(), [](const DocCommentThread& a, const DocCommentThread& b) {
        return !a.isResolved() && b.isResolved();
    });
    for (const DocCommentThread& thread : ordered) {
        const QString label = thread.info.anchorText.isEmpty() ? QStringLiteral("Comment") : thread.info.anchorText;
        children.threads.append({thread.chatRoomId, label, thread.isResolved(), thread.id});
    }
    QSet<QString> seen;
    for (const MentionToken& token : parseMentionTokens(text.value_or(QString()))) {
        const QString id = normalizeEntityId(token.id);
        const QString mark = token.kind + QLatin1Char('|') + id;
        if (seen.contains(mark))
            continue;
        seen.insert(mark);
        children.entities.append({id, token.label, token.kind});
    }
    return children;
}

} // namespace tolvik
