#include "models/task_rooms/task_threads.h"

#include "core/chat/chat_preview_text.h"
#include "utils/format/chat_time_format.h"

namespace tolvik {

namespace {

constexpr qsizetype kTaskMoveTargetLimit = 30;

bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

QString taskThreadLabel(const ChatRoom& room, const QString& taskTitle)
{
    if (hasText(room.name))
        return *room.name;
    if (hasText(room.parentRoomId))
        return QStringLiteral("Untitled thread");
    if (!taskTitle.isEmpty())
        return taskTitle;
    return QStringLiteral("Chat");
}

QString taskThreadPreview(const ChatRoom& room)
{
    const QString content = room.lastMessageContent.value_or(QString()).trimmed();
    if (content.isEmpty())
        return {};
    const QString line = chatPreviewText(content);
    const QString sender = room.lastMessageSender.value_or(QString());
    return sender.isEmpty() ? line : sender + QLatin1Char(' ') + line;
}

QSet<QString> taskThreadLockedIds(const QString& taskId, const QList<ChatRoom>& shown,
                                  const QList<TaskChatLink>& links)
{
    QHash<QString, QString> roleOf;
    for (const TaskChatLink& link : links)
        if (link.taskId == taskId && !roleOf.contains(link.chatRoomId))
            roleOf.insert(link.chatRoomId, link.role);
    QSet<QString> locked;
    for (const ChatRoom& room : shown) {
        const bool related = roleOf.value(room.id) == QLatin1String("related");
        const bool ownsIt = room.taskId == taskId;
        if (!related || ownsIt)
            locked.insert(room.id);
    }
    return locked;
}

qsizetype taskThreadHiddenCount(const QList<ChatRoom>& shown, const QList<TaskChatLink>& links)
{
    QSet<QString> linked;
    for (const TaskChatLink& link : links)
        linked.insert(link.chatRoomId);
    return linked.size() - shown.size();
}

QString taskThreadHiddenCaption(qsizetype hidden)
{
    return QString::number(hidden) + QStringLiteral(" connected ")
           + (hidden == 1 ? QStringLiteral("conversation") : QStringLiteral("conversations"))
           + QStringLiteral(" in another workspace.");
}

QString conversationMeta(const ChatRoom& room, const QString& kind, const QStringList& names, Instant now)
{
    QStringList people = names;
    if (kind == QLatin1String("email")) {
        people.clear();
        const QString own = room.googleEmail.value_or(QString()).trimmed().toLower();
        for (const QString& address : room.participantEmails.value_or(QStringList()))
            if (own.isEmpty() || address.trimmed().toLower() != own)
                people.append(address);
    }
    QString who;
    if (people.size() < 3)
        who = people.join(QStringLiteral(", "));
    else
        who = people.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(people.size() - 2);
    const bool call = kind == QLatin1String("call");
    const Instant at = call || !room.lastMessageAt ? room.createdAt : *room.lastMessageAt;
    QStringList parts{call ? QStringLiteral("Call") : QStringLiteral("Email")};
    if (!who.isEmpty())
        parts.append(who);
    const QString time = formatRelativeTime(at, now, RelativeTimeStyle::compact);
    if (!time.isEmpty())
        parts.append(time);
    return parts.join(QStringLiteral(" \u00B7 "));
}

QList<TaskThreadRow> taskThreadRows(const Task& task, const QList<ChatRoom>& shown, const QList<TaskChatLink>& links,
                                    const QHash<QString, QString>& memberNames, Instant now)
{
    QHash<QString, QString> kindOf;
    for (const TaskChatLink& link : links)
        if (link.taskId == task->id && link.kind && !kindOf.contains(link.chatRoomId))
            kindOf.insert(link.chatRoomId, *link.kind);
    const QSet<QString> locked = taskThreadLockedIds(task->id, shown, links);
    QList<TaskThreadRow> rows;
    rows.reserve(shown.size());
    for (const ChatRoom& room : shown) {
        TaskThreadRow row;
        row.roomId = room.id;
        row.label = taskThreadLabel(room, task->title);
        row.isThread = hasText(room.parentRoomId);
        if (kindOf.contains(room.id))
            row.kind = kindOf.value(room.id);
        row.preview = taskThreadPreview(room);
        row.unread = room.unreadCount;
        if (row.kind) {
            QStringList names;
            for (const QString& id : room.participantIds)
                if (const auto name = memberNames.constFind(id); name != memberNames.cend())
                    names.append(*name);
            row.subtitle = conversationMeta(room, *row.kind, names, now);
        }
        row.locked = locked.contains(room.id);
        row.ownRoom = task->chatRoomId && *task->chatRoomId == room.id;
        row.room = room;
        rows.append(std::move(row));
    }
    return rows;
}

QList<Task> taskMoveTargets(const QList<Task>& tasks, const Task& task)
{
    QList<Task> targets;
    for (const Task& candidate : tasks) {
        if (targets.size() >= kTaskMoveTargetLimit)
            break;
        if (candidate->id == task->id || candidate->teamId != task->teamId || candidate->deletedAt
            || candidate->isTemplate || !candidate->parentLinkIds.isEmpty())
            continue;
        targets.append(candidate);
    }
    return targets;
}

} // namespace tolvik
