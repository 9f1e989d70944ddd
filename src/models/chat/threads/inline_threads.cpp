#include "models/chat/threads/inline_threads.h"

#include "models/chat/rooms/chat_room.h"

namespace tolvik {

InlineThreads inlineThreads(const QList<ChatRoom>& threads, bool expanded,
                            const std::function<bool(const QString& roomId)>& needsYou)
{
    InlineThreads out;
    for (qsizetype i = 0; i < threads.size(); ++i) {
        const ChatRoom& thread = threads.at(i);
        const bool shown = (expanded && i < kInlineThreadsExpanded) || thread.unreadCount > 0 ||
            thread.unreadMentionCount > 0 || (needsYou && needsYou(thread.id));
        if (shown)
            out.threads << thread;
    }
    out.more = expanded && out.threads.size() < threads.size();
    return out;
}

QString seeAllThreadsKey(const QString& roomId)
{
    return QStringLiteral("see_all_threads_") + roomId;
}

std::optional<QString> sidebarActiveId(const std::optional<QString>& openRoomId,
                                       const std::function<std::optional<QString>(const QString& roomId)>& parentOf,
                                       const QSet<QString>& visibleIds)
{
    return sidebarActiveId(openRoomId, parentOf, [&visibleIds](const QString& id) { return visibleIds.contains(id); });
}

std::optional<QString> sidebarActiveId(const std::optional<QString>& openRoomId,
                                       const std::function<std::optional<QString>(const QString& roomId)>& parentOf,
                                       const std::function<bool(const QString& roomId)>& isVisible)
{
    QSet<QString> visited;
    std::optional<QString> id = openRoomId;
    while (id) {
        if (visited.contains(*id))
            return std::nullopt;
        if (isVisible(*id))
            return id;
        visited.insert(*id);
        id = parentOf ? parentOf(*id) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvik
