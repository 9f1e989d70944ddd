#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/linked_work/linked_work.h"
#include "models/tasks/records/new_task.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

enum class AgentPhase;

// A linked task as a list shows it.
struct LinkedTaskRow
{
    QString id;
    QString title;
    TaskStatus status = TaskStatus::todo;
    std::optional<QString> detail; // the document view only: assignee and due date
    bool operator==(const LinkedTaskRow&) const = default;
};

// A linked page; `meta` is a short date or none.
struct LinkedPageRow
{
    QString id;
    std::optional<QString> meta;
    QString title;
    bool operator==(const LinkedPageRow&) const = default;
};

// The discussion of a task or document; the room is set when the rooms store holds it.
struct PinnedConversation
{
    std::optional<ChatRoom> room;
    std::optional<QString> roomId;
    QString title;
    bool operator==(const PinnedConversation&) const = default;
};

// What the goals store knows of a task that is a goal.
struct TaskLinkedFacts
{
    QString title;
    std::optional<QString> roomId;
    bool following = false;
    QList<LinkedGoal> goals; // parents whose role is goal
    bool operator==(const TaskLinkedFacts&) const = default;
};

// What the linked-work list draws for a room, a task or a document, with every label.
struct LinkedWorkView
{
    bool loading = false;
    bool failed = false;
    QList<LinkedGoal> goals;
    std::optional<PinnedConversation> pinned;
    QList<ChatRoom> threads;
    QList<LinkedTaskRow> tasks;
    int moreTasks = 0;
    bool tasksHaveMore = false;
    int doneTasks = 0;
    QList<LinkedPageRow> pages;
    int morePages = 0;
    bool pagesHaveMore = false;
    QString conversationsTitle;
    QString tasksTitle;
    QString pagesTitle;
    QString emptyText;
    bool operator==(const LinkedWorkView&) const = default;
};

// A snapshot holder's state as the views read it.
template <typename T>
struct LinkedSnapshotRead
{
    const T* data = nullptr;
    bool failed = false;
};

// The room of a task: the room named `roomId` (at any depth) when given and held, else the task's
// top-level room.
std::optional<ChatRoom> taskRoomOf(const QList<ChatRoom>& rooms, const QString& taskId,
                                   const std::optional<QString>& roomId = std::nullopt);
// The document's top-level room.
std::optional<ChatRoom> documentRoomOf(const QList<ChatRoom>& rooms, const QString& documentId);
// None when the user does not follow the goal; else `taskRoomOf` with the facts' room id.
std::optional<ChatRoom> linkedTaskRoom(const QList<ChatRoom>& rooms, const QString& taskId,
                                       const std::optional<TaskLinkedFacts>& facts);
// "<assignee> · due d MMM"; none without either part.
std::optional<QString> linkedTaskDetail(const std::optional<QString>& assigneeName,
                                        const std::optional<QString>& dueDate);
// Call records ("Full notes", "Full transcript", "Notepad") newest call first, dated "MMM d" only
// when the records span more than one call; then the other documents in the server's order.
QList<LinkedPageRow> roomPageRows(const QList<LinkedWorkItem>& documents);
// Needs-you first, then working or thinking, unread mentions, unread, the rest; newest first
// within a rank. The given list is not changed.
QList<ChatRoom> orderConversations(const QList<ChatRoom>& rooms,
                                   const std::function<std::optional<AgentPhase>(const QString& roomId)>& phaseOf);

// The views, derived from values (the providers watch their sources and call these).
LinkedWorkView roomLinkedWorkView(const QList<ChatRoom>& rooms, const QString& roomId,
                                  LinkedSnapshotRead<RoomLinkedWork> tasks,
                                  LinkedSnapshotRead<RoomLinkedWork> documents);
// `documents` is the snapshot of the task room's documents (none without a room).
LinkedWorkView taskLinkedWorkView(const QList<ChatRoom>& rooms, const std::optional<ChatRoom>& room,
                                  const std::optional<TaskLinkedFacts>& facts, const RoomLinkedWork* documents,
                                  bool goalsAllowed);
// `title` is the document's title as known (none when unknown).
LinkedWorkView documentLinkedWorkView(const QList<ChatRoom>& rooms, const QString& documentId,
                                      const std::optional<QString>& title,
                                      LinkedSnapshotRead<DocumentLinkedWork> work, bool goalsAllowed);

} // namespace tolvik
