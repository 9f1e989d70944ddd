#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/documents/document.h"
#include "models/tasks/records/task.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

enum class TaskSatelliteKind { chat, document };

// One thing hanging off a task besides its subtasks, as a row shows it.
struct TaskSatellite
{
    TaskSatelliteKind kind = TaskSatelliteKind::chat;
    // The room id or the document id.
    QString id;
    QString title;
    // Set for conversations.
    std::optional<ChatRoom> room;
    // Set for documents that are loaded.
    std::optional<Document> document;
};

// The task's conversations (in the map's order) and then its attached documents (in the task's
// order). An unnamed room reads as the task's title when it is the task's own room, "Untitled
// thread" when it is a thread; a document not loaded, or untitled, reads "Untitled".
QList<TaskSatellite> satellitesOf(const Task& task, const QHash<QString, QList<ChatRoom>>& roomsByTask,
                                  const QHash<QString, Document>& documentsById);

} // namespace tolvik
