#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_chat_link.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What one conversation of a task's "Threads & rooms" shows.
struct TaskThreadRow
{
    QString roomId;
    QString label;
    bool isThread = false;
    std::optional<QString> kind; // "call" or "email"
    QString preview;             // empty: none
    qint64 unread = 0;
    QString subtitle;            // empty: none
    bool locked = false;         // neither disconnected nor moved
    bool ownRoom = false;        // the task's own discussion room
    ChatRoom room;

    bool canMove() const { return !locked && kind.has_value(); }
    bool operator==(const TaskThreadRow&) const = default;
};

// The room's name; else "Untitled thread" for a thread; else the task's title; else "Chat".
QString taskThreadLabel(const ChatRoom& room, const QString& taskTitle);
// The last message in one line, after its sender's name; empty when there is none.
QString taskThreadPreview(const ChatRoom& room);
// The shown rooms that cannot be disconnected: all but those this task links as "related" that
// do not belong to the task themselves.
QSet<QString> taskThreadLockedIds(const QString& taskId, const QList<ChatRoom>& shown,
                                  const QList<TaskChatLink>& links);
// Linked rooms the user cannot see: the distinct linked room ids beyond the rooms shown.
qsizetype taskThreadHiddenCount(const QList<ChatRoom>& shown, const QList<TaskChatLink>& links);
// "2 connected conversations in another workspace."
QString taskThreadHiddenCaption(qsizetype hidden);
// "Call · Ann, Bob · 5m" or "Email · a@x, b@x +1 · Tue": for e-mail the room's addresses stand
// in for `names`, the user's own mailbox left out.
QString conversationMeta(const ChatRoom& room, const QString& kind, const QStringList& names, Instant now);
// The rows of a task's conversations, in the rooms' order; `memberNames` names participants.
QList<TaskThreadRow> taskThreadRows(const Task& task, const QList<ChatRoom>& shown, const QList<TaskChatLink>& links,
                                    const QHash<QString, QString>& memberNames, Instant now);
// Where a conversation may move without a search: the first 30 other top-level tasks of the
// task's team (or, like it, of none) that are neither deleted nor templates.
QList<Task> taskMoveTargets(const QList<Task>& tasks, const Task& task);

} // namespace tolvik
