#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/computers/terminal_run.h"
#include "models/documents/document.h"
#include "models/tasks/records/task.h"
#include "models/tasks/list/task_grouping.h"
#include "providers/tasks/store/create_task_and_open.h"
#include "providers/tasks/store/task_satellites.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

enum class TaskNavigatorRowKind {
    groupHeader,      // "header:" + group key
    subgroupHeader,   // "header:" + group key + ":" + subgroup key
    task,             // "task:" + row key
    chat,             // row key + "/chat:" + room id
    document,         // row key + "/doc:" + document id
    documentChildren, // document key + "/children"
    terminal,         // row key + "/term:" + run id
    loading,          // row key + "/loading"
    childComposer,    // row key + "/composer"
    groupComposer,    // "composer:" + (sub)group key
    gap,              // "gap:" + group key
};

// One row of the navigator: what it shows, never how.
struct TaskNavigatorRow
{
    TaskNavigatorRowKind kind = TaskNavigatorRowKind::task;
    QString key;
    // Indent steps of tree rows; rows hanging under a task are one deeper than it.
    int depth = 0;
    // Points the row moves right beyond its depth (under a subgroup).
    int shift = 0;
    // Task rows and what hangs under them: the task.
    Task task;
    // Task rows: the id of the task it is shown under.
    std::optional<QString> parentId;
    // The (sub)group the row was built in; headers and composers: theirs.
    QString groupKey;
    // Headers and composers: the group and, under a subgroup, the subgroup (its key combined).
    std::shared_ptr<const TaskGroup> group;
    std::shared_ptr<const TaskGroup> subgroup;
    bool collapsed = false;
    bool hasChildren = false;
    bool expanded = false;
    bool muted = false;
    bool lastSibling = false;
    // Task rows: the last read of its children failed.
    bool failed = false;
    // Chat and document rows (and the children block).
    std::shared_ptr<const TaskSatellite> satellite;
    // Terminal rows: the run and its latest execution.
    std::shared_ptr<const TerminalRun> run;
    std::shared_ptr<const TerminalExecution> execution;
};

// What one rebuild lays out; the sidebar takes it from the window's holders.
struct TaskNavigatorRowInputs
{
    QList<TaskGroup> groups;
    TaskGroupBy subgroupBy = TaskGroupBy::none;
    GroupingContext grouping;
    QHash<QString, QList<Task>> children;
    // The user's opened nodes joined with the tree's own open set.
    QSet<QString> expanded;
    QSet<QString> muted;
    QSet<QString> collapsedGroupKeys;
    QSet<QString> loadingChildren;
    QSet<QString> failedChildren;
    QHash<QString, QList<ChatRoom>> taskRooms;
    QHash<QString, Document> documents;
    // Every room the user has: documents' comment threads are found among them.
    QList<ChatRoom> rooms;
    QHash<QString, QList<TerminalRun>> terminalRuns;
    // Whether the user may edit a task; none: nobody may.
    std::function<bool(const Task&)> canEdit;
};

struct TaskNavigatorRows
{
    std::vector<TaskNavigatorRow> rows;
    QStringList keys;
    QHash<QString, int> positions;

    const TaskNavigatorRow* find(const QString& key) const;
};

// The rows of the navigator in order: per group its header, its (sub)groups' task trees with what
// hangs under expanded tasks, an end-of-group composer and a gap. Nothing under a collapsed group
// or task is made. Pure: the same inputs give the same rows.
TaskNavigatorRows buildTaskNavigatorRows(const TaskNavigatorRowInputs& inputs);

// Whether a task row has a caret: children in the tree, a count or ids of subtasks, rooms,
// attached documents, or a kept terminal run that has an execution.
bool taskNavigatorHasChildren(const Task& task, bool treeHasChildren, const QHash<QString, QList<ChatRoom>>& taskRooms,
                              const QHash<QString, QList<TerminalRun>>& terminalRuns);

// Every task the navigator knows: the roots, then each children list in order, each id once at
// its first place (a later copy's value wins).
QList<Task> taskNavigatorKnownTasks(const QList<Task>& roots, const QMap<QString, QList<Task>>& children);

// The ids whose chat links are read: roots, then children, then the route's task, each once,
// the first 200.
QStringList taskNavigatorLinkedRoomTaskIds(const QList<Task>& roots, const QMap<QString, QList<Task>>& children,
                                           const std::optional<QString>& selectedTaskId);
inline constexpr int kTaskNavigatorChatLinkLimit = 200;

// The documents attached to the known tasks that are expanded.
QSet<QString> taskNavigatorDocumentIds(const QSet<QString>& expanded, const QList<Task>& knownTasks);

// A document node has children: comment threads among the rooms, or mentions in its text (a
// document not loaded has only its threads).
bool taskNavigatorDocumentHasChildren(const QString& documentId, const Document* document,
                                      const QList<ChatRoom>& rooms);
// The rooms that hold a document's comment threads (the threads of the rooms that discuss it).
int taskNavigatorDocumentThreadRooms(const QString& documentId, const QList<ChatRoom>& rooms);

// ---- drag and drop ----

// The tasks a drop zone reorders among: the parent's children, or at the top level the tasks of
// the (sub)group named by `groupKey` ("<group>" or "<group>:<subgroup>"); empty when not found.
QList<Task> taskNavigatorSiblings(const std::optional<QString>& parentId, const QString& groupKey,
                                  const QList<TaskGroup>& groups, const QHash<QString, QList<Task>>& children,
                                  TaskGroupBy subgroupBy, const GroupingContext& grouping);

// A zone between rows takes the dragged task only from its own parent, among its siblings, and
// never just before itself.
bool taskNavigatorZoneAccepts(const QString& draggedId, const std::optional<QString>& dragParentId,
                              const std::optional<QString>& zoneParentId, const std::optional<QString>& beforeId,
                              const QList<Task>& siblings);

// A header (its groups: group, then subgroup) refuses a drag unless dropping into groups is on,
// a task is dragged, the drag did not start under this very key, and every group can take tasks.
bool taskNavigatorHeaderBlocked(const QList<TaskGroup>& headerGroups, bool dropIntoGroups, bool dragging,
                                const std::optional<QString>& dragGroupKey, const QString& headerKey);

// ---- creation ----

// The assignee a task made in an assignee group gets: nobody for the unassigned group, else the
// group's person (named as among the group's tasks).
QList<TaskAssignment> taskNavigatorGroupAssignees(const TaskGroup& group, Instant now);

// What a task made from a group's add control carries: per dimension the subgroup's value when it
// groups by it, else the group's.
CreateTaskAndOpenOptions taskNavigatorGroupCreateOptions(const TaskGroup& group, const TaskGroup* subgroup,
                                                         Instant now);

// ---- previews and marks ----

// The facts of a task's preview card: the working agent, the priority unless none, "3/5 subtasks".
QStringList taskNavigatorTaskFacts(const Task& task, const std::optional<QString>& agentName);
// The facts of a room's preview card: the working agent, "N unread", "N members".
QStringList taskNavigatorChatFacts(const ChatRoom& room, const std::optional<QString>& agentName);

// The label of an execution's status for the viewing user; empty when the status has none.
QString terminalExecutionStatusLabel(const TerminalExecution& execution);

} // namespace tolvik
