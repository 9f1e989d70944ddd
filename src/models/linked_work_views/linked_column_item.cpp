#include "models/linked_work_views/linked_column_item.h"

namespace tolvik {

LinkedColumnItem LinkedColumnItem::task(QString taskId)
{
    return {LinkedColumnItemKind::task, std::move(taskId)};
}

LinkedColumnItem LinkedColumnItem::goal(QString goalId)
{
    return {LinkedColumnItemKind::goal, std::move(goalId)};
}

LinkedColumnItem LinkedColumnItem::ofDocument(QString documentId, std::shared_ptr<const Document> loaded)
{
    LinkedColumnItem item{LinkedColumnItemKind::document, std::move(documentId)};
    item.document = std::move(loaded);
    return item;
}

LinkedColumnItem LinkedColumnItem::ofRoom(ChatRoom room)
{
    const bool thread = room.parentRoomId.has_value() && !room.parentRoomId->isEmpty();
    LinkedColumnItem item{thread ? LinkedColumnItemKind::thread : LinkedColumnItemKind::room, room.id};
    item.room = std::move(room);
    return item;
}

LinkedColumnItem LinkedColumnItem::terminal(QString taskId, QString executionId)
{
    LinkedColumnItem item{LinkedColumnItemKind::terminal, std::move(taskId)};
    item.executionId = std::move(executionId);
    return item;
}

QString LinkedColumnItem::key() const
{
    switch (kind) {
    case LinkedColumnItemKind::task:
        return QStringLiteral("task-") + id;
    case LinkedColumnItemKind::goal:
        return QStringLiteral("goal-") + id;
    case LinkedColumnItemKind::document:
        return QStringLiteral("document-") + id;
    case LinkedColumnItemKind::thread:
        return QStringLiteral("thread-") + id;
    case LinkedColumnItemKind::room:
        return QStringLiteral("room-") + id;
    case LinkedColumnItemKind::terminal:
        return QStringLiteral("terminal-") + executionId;
    }
    return id;
}

std::optional<QString> hostedPageKey(const LinkedColumnItem& item)
{
    switch (item.kind) {
    case LinkedColumnItemKind::task:
        return QStringLiteral("task:") + item.id;
    case LinkedColumnItemKind::goal:
        return QStringLiteral("goal:") + item.id;
    case LinkedColumnItemKind::document:
        return QStringLiteral("document:") + item.id;
    case LinkedColumnItemKind::thread:
    case LinkedColumnItemKind::room:
    case LinkedColumnItemKind::terminal:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvik
