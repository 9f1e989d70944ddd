#pragma once

#include "models/tasks/records/task.h"
#include "utils/json/json_fwd.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

// Whose tasks the list shows. Wire values "all", "me", "my_issues",
// "created_by_me", "unassigned".
enum class TaskAssigneeFilter { all, me, myIssues, createdByMe, unassigned };
// Wire values "all", "team", "private".
enum class TaskVisibilityFilter { all, team, private_ };
// Wire values "created_at", "updated_at", "due_date", "start_date",
// "completed_date", "priority", "title", "project", "assignee".
enum class TaskSortField { createdAt, updatedAt, dueDate, startDate, completedDate, priority, title, project, assignee };
// Wire values "asc", "desc".
enum class TaskSortDirection { asc, desc };

QString wireValue(TaskAssigneeFilter filter);
QString wireValue(TaskVisibilityFilter filter);
QString wireValue(TaskSortField field);
QString wireValue(TaskSortDirection direction);
// "Anyone", "Assigned to me", ...
QString displayName(TaskAssigneeFilter filter);
QString displayName(TaskVisibilityFilter filter);
QString displayName(TaskSortField field);

// Exact, case-sensitive matches; anything else reads as all / all / createdAt / desc.
TaskAssigneeFilter taskAssigneeFilterFromString(QStringView wire);
TaskVisibilityFilter taskVisibilityFilterFromString(QStringView wire);
TaskSortField taskSortFieldFromString(QStringView wire);
TaskSortDirection taskSortDirectionFromString(QStringView wire);

// The named changes of TaskFilters::copyWith. A value given replaces the field.
// Choosing an assignee filter drops the person; choosing a person sets the
// assignee filter to all. A clear flag wins over a value given for its field.
struct TaskFilterChanges
{
    std::optional<QString> search;
    std::optional<TaskStatus> status;
    bool clearStatus = false;
    std::optional<TaskPriority> priority;
    bool clearPriority = false;
    std::optional<TaskAssigneeFilter> assignee;
    std::optional<QString> assigneeUserId;
    bool clearAssigneeUserId = false;
    std::optional<TaskVisibilityFilter> visibility;
    std::optional<QString> cycleId;
    std::optional<TaskSortField> sortField;
    std::optional<TaskSortDirection> sortDirection;
};

// Which tasks the task list shows and in what order; an immutable value. The
// defaults are the filters at rest.
struct TaskFilters
{
    QString search; // over title and description
    std::optional<TaskStatus> status;
    std::optional<TaskPriority> priority;
    TaskAssigneeFilter assignee = TaskAssigneeFilter::myIssues;
    std::optional<QString> assigneeUserId; // when set, wins over assignee
    TaskVisibilityFilter visibility = TaskVisibilityFilter::all;
    QString cycleId = QStringLiteral("all"); // "all", "none" or a cycle id
    TaskSortField sortField = TaskSortField::createdAt;
    TaskSortDirection sortDirection = TaskSortDirection::desc;

    // Never fails: each key falls back on its own. A person is read from
    // "user:<id>", else from the older "assigneeUserId".
    static TaskFilters fromJson(const Json& value);
    // Never writes "assigneeUserId": a person goes into "assignee" as "user:<id>".
    Json toJson() const;

    TaskFilters copyWith(const TaskFilterChanges& changes) const;
    // Without the person and the specific cycle, which belong to one workspace.
    TaskFilters withoutWorkspaceScope() const;
    // The filters counted on the filters button; the sort never counts.
    int activeFilterCount() const;

    bool operator==(const TaskFilters&) const = default;
};

size_t qHash(const TaskFilters& filters, size_t seed = 0);

// The tasks that pass the filters, in the filters' order: a stable sort, equal
// keys by ascending id, tasks without the sorted date or assignee name last in
// both directions. Without a current user the user-relative assignee filters
// select nothing.
QList<Task> filteredTasks(const QList<Task>& tasks, const TaskFilters& filters,
                          const std::optional<QString>& currentUserId);

// The task's owner: its user id when present and not empty, else its creator.
const QString& taskOwnerId(const Task& task);
// Assigned to the user, or owned by the user and made by someone else.
bool isMyIssue(const Task& task, const QString& userId);
// Case-insensitive, then the plain order of the unchanged texts.
int compareTitles(const QString& a, const QString& b);
// Negative when a ranks before b: urgent, high, medium, low, none.
int comparePriority(TaskPriority a, TaskPriority b);

// The user's own items placed in a forest with the ancestors they need.
template<typename Item>
struct MyIssuesTree
{
    QList<Item> roots;                    // top-level items, in input order
    QHash<QString, QList<Item>> children; // per parent id, in input order
    QStringList muted;                    // ancestors included only to place own items

    bool operator==(const MyIssuesTree&) const = default;
};

namespace detail {

// Parent links that loop make every item of the loop somebody's child: without
// a cut nothing of the loop shows at the top level, and a walk down the
// children never ends. Cuts each link that closes a loop (a child already on
// the walk's path) and puts the first item, in input order, that only a loop
// reached at the top level. Acyclic data is left as it is.
template<typename Item, typename IdOf>
void cutMyIssuesTreeLoops(MyIssuesTree<Item>& tree, const QList<Item>& items, const QSet<QString>& included, IdOf idOf)
{
    enum class Mark { onPath, done };
    struct Frame
    {
        QString id;
        qsizetype next = 0;
    };
    QHash<QString, Mark> marks;
    marks.reserve(included.size());
    QHash<QString, QList<qsizetype>> cuts; // per parent id, rising indices into its children
    std::vector<Frame> path;
    const auto walkFrom = [&](const QString& startId) {
        marks.insert(startId, Mark::onPath);
        path.push_back({startId, 0});
        while (!path.empty()) {
            Frame& frame = path.back();
            const auto children = tree.children.constFind(frame.id);
            if (children == tree.children.constEnd() || frame.next >= children->size()) {
                marks[frame.id] = Mark::done;
                path.pop_back();
                continue;
            }
            const qsizetype index = frame.next++;
            QString childId = idOf(children->at(index));
            const auto mark = marks.constFind(childId);
            if (mark == marks.constEnd()) {
                marks.insert(childId, Mark::onPath);
                path.push_back({std::move(childId), 0});
            } else if (*mark == Mark::onPath) {
                cuts[frame.id].append(index);
            }
        }
    };
    for (const Item& root : std::as_const(tree.roots)) {
        const QString id = idOf(root);
        if (!marks.contains(id))
            walkFrom(id);
    }
    for (const Item& item : items) {
        const QString id = idOf(item);
        if (!included.contains(id) || marks.contains(id))
            continue;
        tree.roots.append(item);
        walkFrom(id);
    }
    for (auto cut = cuts.cbegin(); cut != cuts.cend(); ++cut) {
        QList<Item>& siblings = tree.children[cut.key()];
        for (auto index = cut->crbegin(); index != cut->crend(); ++index)
            siblings.removeAt(*index);
        if (siblings.isEmpty())
            tree.children.remove(cut.key());
    }
}

} // namespace detail

// idOf(item) gives an item's id, parentsOf(item) the ids of its parents (any
// iterable of QString). Parents missing from the items are ignored; parent
// links that loop are cut so the result is a forest.
template<typename Item, typename IdOf, typename ParentsOf>
MyIssuesTree<Item> myIssuesTree(const QList<Item>& items, const QSet<QString>& ownIds, IdOf idOf,
                                ParentsOf parentsOf)
{
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        indexOf.insert(idOf(items[i]), i);

    std::vector<QString> stack;
    for (const Item& item : items) {
        QString id = idOf(item);
        if (ownIds.contains(id))
            stack.push_back(std::move(id));
    }

    QSet<QString> included;
    QStringList inclusionOrder;
    while (!stack.empty()) {
        const QString id = std::move(stack.back());
        stack.pop_back();
        if (included.contains(id))
            continue;
        included.insert(id);
        inclusionOrder.append(id);
        const auto found = indexOf.constFind(id);
        if (found == indexOf.constEnd())
            continue;
        for (const QString& parentId : parentsOf(items[*found])) {
            if (indexOf.contains(parentId))
                stack.push_back(parentId);
        }
    }

    MyIssuesTree<Item> tree;
    for (const Item& item : items) {
        const QString id = idOf(item);
        if (!included.contains(id))
            continue;
        bool placed = false;
        for (const QString& parentId : parentsOf(item)) {
            if (!included.contains(parentId))
                continue;
            placed = true;
            QList<Item>& siblings = tree.children[parentId];
            // A parent named twice on one item lists the item once.
            if (siblings.isEmpty() || idOf(siblings.constLast()) != id)
                siblings.append(item);
        }
        if (!placed)
            tree.roots.append(item);
    }
    detail::cutMyIssuesTreeLoops(tree, items, included, idOf);
    for (const QString& id : std::as_const(inclusionOrder)) {
        if (!ownIds.contains(id))
            tree.muted.append(id);
    }
    return tree;
}

} // namespace tolvik
