#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/documents/document.h"
#include "models/tasks/records/task.h"
#include "models/tasks/list/task_grouping.h"
#include "models/tasks/list/task_view_state.h"
#include "providers/tasks/store/task_satellites.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// The grouped list of the surface and the cycle page, or the trash list.
enum class TaskListVariant { board, trashed };

enum class TaskListEntryKind {
    duplicates,     // "duplicates": the duplicate-tasks section, first entry of the board
    groupHeader,    // "group:" + group key
    row,            // "row:" + row key
    satellite,      // row key + "/sat:" + "chat" | "document" + ":" + id
    satelliteChildren, // satellite key + "/children"
    subtaskStatus,  // row key + "/status": "Loading subtasks…" or the failure row with "Retry"
    childComposer,  // row key + "/composer"
    groupComposer,  // "composer:" + group key
    gap,            // "gap:" + group key: 16 points
};

// One entry of the flat list: what it shows, never how.
struct TaskListEntry
{
    TaskListEntryKind kind = TaskListEntryKind::row;
    QString key;
    // A line is drawn above the entry's content.
    bool separated = false;
    // Tree depth of rows and of what hangs under them (satellites, status, composer: the row's + 1).
    int depth = 0;

    // Rows, status rows and child composers: the task; group composers: none.
    Task task;
    // Rows: the task's row key; satellites, status and composers: the row key they hang under.
    QString rowKey;
    // Rows: the parent task's id when nested.
    std::optional<QString> parentId;
    bool hasChildren = false;
    bool isExpanded = false;
    bool isMuted = false;
    bool isLastSibling = false;
    // Status rows.
    bool loading = false;
    bool failed = false;

    // Group headers and group composers: the group's key (a subgroup's is "<group>:<subgroup>").
    QString groupKey;
    // Group headers: the group (title, tasks, meta), shared by the build's copies; subgroup headers
    // are indented.
    std::shared_ptr<const TaskGroup> group;
    bool isSubgroup = false;
    bool collapsed = false;

    // Satellites and their children.
    std::shared_ptr<const TaskSatellite> satellite;
};

// Everything the entries are made from: the view's inputs and the store's view of them.
struct TaskListEntryInputs
{
    // Filtered and sorted, in display order.
    QList<Task> tasks;
    TaskListVariant variant = TaskListVariant::board;
    TaskGroupBy groupBy = TaskGroupBy::status;
    TaskGroupBy subgroupBy = TaskGroupBy::none;
    GroupingContext groupingContext;
    // The children laid out under each parent: the trash's children in the trash, else the tree's.
    QHash<QString, QList<Task>> children;
    QSet<QString> expandedIds;
    QSet<QString> collapsedGroupKeys;
    QSet<QString> mutedIds;
    QSet<QString> loadingChildren;
    QSet<QString> failedChildren;
    // Board only: each task's conversations and the loaded documents of expanded tasks.
    QHash<QString, QList<ChatRoom>> roomsByTask;
    QHash<QString, Document> documents;
    // Document satellites whose children are shown, and which have any.
    QSet<QString> expandedDocuments;
    QSet<QString> documentsWithChildren;
};

// One build's output; the three row tables are what keyboard movement works on.
struct TaskListEntries
{
    std::vector<TaskListEntry> entries;
    // Task rows in list order.
    QStringList rowKeys;
    QList<Task> visibleTasks;
    // Row key -> index of its entry.
    QHash<QString, int> rowIndex;
    // Row key -> parent row key, nested rows only.
    QHash<QString, QString> rowParent;
    // Entry key -> index, and the keys in order (what the list is given).
    QHash<QString, int> positions;
    QStringList keys;

    const TaskListEntry* find(const QString& key) const;
};

// The flat list of keyed entries for one rendering. Pure: same inputs, same entries.
TaskListEntries buildTaskListEntries(const TaskListEntryInputs& inputs);

// The expanded ids chat links are read for: at most 200, sorted so the key is stable.
QStringList chatLinkTaskIds(const QSet<QString>& expandedIds);
inline constexpr int kTaskListChatLinkLimit = 200;

// The documents attached to expanded tasks, looked up among the tasks and then every children
// list (a later task of the same id wins); the one batch they are read in is keyed by these ids.
QSet<QString> documentIdsOfExpanded(const QList<Task>& tasks, const QHash<QString, QList<Task>>& children,
                                    const QSet<QString>& expandedIds);

// One thing shown under an expanded document satellite.
struct TaskListDocChild
{
    QString label;
    bool isThread = false;
    bool operator==(const TaskListDocChild&) const = default;
};

// What hangs under a document: its comment threads (the rooms under the room that discusses the
// document), then the tasks and documents its text mentions, each once in order of appearance.
QList<TaskListDocChild> taskListDocChildren(const Document& document, const QList<ChatRoom>& rooms);

// The row key of a task shown at a place: group key, "/", parent row key (empty at the top), "/", id.
QString taskListRowKey(const QString& groupKey, const QString& parentRowKey, const QString& taskId);

// Whether a task whose children are not laid out still has some to load: no children are known for
// it and its subtask count (else the number of its subtask ids) is above 0.
bool taskListCountSaysChildren(const Task& task, const QHash<QString, QList<Task>>& children);

} // namespace tolvik
