#include "providers/tasks/store/task_satellites.h"

namespace tolvik {

QList<TaskSatellite> satellitesOf(const Task& task, const QHash<QString, QList<ChatRoom>>& roomsByTask,
                                  const QHash<QString, Document>& documentsById)
{
    QList<TaskSatellite> out;
    const auto rooms = roomsByTask.constFind(task->id);
    if (rooms != roomsByTask.constEnd()) {
        for (const ChatRoom& room : *rooms) {
            QString title = room.name ? *room.name : QString();
            if (title.isEmpty()) {
                const bool isThread = room.parentRoomId && !room.parentRoomId->isEmpty();
                title = isThread ? QStringLiteral("Untitled thread") : task->title;
            }
            out.append(TaskSatellite{TaskSatelliteKind::chat, room.id, title, room, std::nullopt});
        }
    }
    for (const QString& documentId : task->attachedDocumentIds) {
        const auto found = documentsById.constFind(documentId);
        std::optional<Document> document;
        if (found != documentsById.constEnd())
            document = *found;
        const QString title =
            document && !document->title.isEmpty() ? document->title : QStringLiteral("Untitled");
        out.append(TaskSatellite{TaskSatelliteKind::document, documentId, title, std::nullopt, std::move(document)});
    }
    return out;
}

} // namespace tolvik
