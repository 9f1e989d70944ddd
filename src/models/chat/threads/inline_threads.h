#pragma once


#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatRoom;

// Which threads the conversations sidebar shows under a room, and which
// visible row is highlighted for the open room or thread.

inline constexpr qsizetype kInlineThreadsExpanded = 5;

struct InlineThreads
{
    bool more = false; // an expanded room left some out: a "see all" row follows
    QList<ChatRoom> threads;
};

// `threads` newest activity first. An expanded room shows its first five;
// every room shows the threads that are unread, mention the viewer or need them.
InlineThreads inlineThreads(const QList<ChatRoom>& threads, bool expanded,
                            const std::function<bool(const QString& roomId)>& needsYou);

// The key of the row that opens all of a room's threads.
QString seeAllThreadsKey(const QString& roomId);

// The open room's row, else its nearest ancestor with a visible row; none
// when none has one or the parent links loop.
std::optional<QString> sidebarActiveId(const std::optional<QString>& openRoomId,
                                       const std::function<std::optional<QString>(const QString& roomId)>& parentOf,
                                       const QSet<QString>& visibleIds);
// As above, asking `isVisible` of each id on the way up instead of a set of every visible row.
std::optional<QString> sidebarActiveId(const std::optional<QString>& openRoomId,
                                       const std::function<std::optional<QString>(const QString& roomId)>& parentOf,
                                       const std::function<bool(const QString& roomId)>& isVisible);

} // namespace tolvik
