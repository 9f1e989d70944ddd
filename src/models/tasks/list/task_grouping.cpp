#include "models/tasks/list/task_grouping.h"

#include "models/tasks/list/task_filters.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace tolvik {
namespace {

// The board's columns and the status groups' order; cancelled sorts last but has no column.
constexpr std::array<TaskStatus, 6> kGroupingStatusOrder = {TaskStatus::backlog,    TaskStatus::todo,
                                                            TaskStatus::inProgress, TaskStatus::testing,
                                                            TaskStatus::done,       TaskStatus::cancelled};
constexpr std::array<TaskPriority, 5> kGroupingPriorityOrder = {TaskPriority::urgent, TaskPriority::high,
                                                                TaskPriority::medium, TaskPriority::low,
                                                                TaskPriority::none};

template<typename Enum, std::size_t N>
int groupingPlaceOf(const std::array<Enum, N>& order, Enum value)
{
    return static_cast<int>(std::find(order.begin(), order.end(), value) - order.begin());
}

// A NaN position cannot be ordered, so it counts as none.
std::optional<double> groupingPositionOf(const Task& task)
{
    if (!task->position || std::isnan(*task->position))
        return std::nullopt;
    return task->position;
}

// The sort runs over small keys: the task records are large and scattered, so neither moving
// them nor reading their positions at every comparison is cheap.
struct GroupingPositionKey
{
    std::optional<double> position;
    const Task* task;
};

QList<Task> groupingTasksByPosition(const std::vector<const Task*>& members)
{
    std::vector<GroupingPositionKey> keys;
    keys.reserve(members.size());
    for (const Task* task : members)
        keys.push_back({groupingPositionOf(*task), task});
    std::stable_sort(keys.begin(), keys.end(), [](const GroupingPositionKey& a, const GroupingPositionKey& b) {
        if (!a.position)
            return false;
        if (!b.position)
            return true;
        if (*a.position != *b.position)
            return *a.position < *b.position;
        return (*a.task)->id < (*b.task)->id;
    });
    QList<Task> sorted;
    sorted.reserve(static_cast<qsizetype>(keys.size()));
    for (const GroupingPositionKey& key : keys)
        sorted.append(*key.task);
    return sorted;
}

struct GroupingBucket
{
    QString key;
    QString title;
    int order = 0;
    bool catchAll = false;
    TaskGroupMeta meta;
    std::vector<const Task*> members;
};

// The buckets by key; the first bucket seen for a key fixes its title and meta.
class GroupingBuckets
{
public:
    explicit GroupingBuckets(qsizetype expected) { _byKey.reserve(expected); }

    // `make` fills a new bucket's title, order, flag and meta; it runs once per key.
    template<typename Make>
    void add(const QString& key, const Task& task, Make&& make)
    {
        auto it = _byKey.constFind(key);
        if (it == _byKey.constEnd()) {
            GroupingBucket bucket;
            bucket.key = key;
            make(bucket);
            _buckets.push_back(std::move(bucket));
            it = _byKey.insert(key, _buckets.size() - 1);
        }
        _buckets[*it].members.push_back(&task);
    }

    std::vector<GroupingBucket> take() { return std::move(_buckets); }

private:
    std::vector<GroupingBucket> _buckets;
    QHash<QString, std::size_t> _byKey;
};

bool groupingIsProject(const Task& task)
{
    return task->planningRole == TaskPlanningRole::project;
}

// Finds the projects above tasks; the scratch state is reused from task to task.
class GroupingProjectWalk
{
public:
    explicit GroupingProjectWalk(const GroupingContext& context) : _context(context)
    {
        _byId.reserve(context.tasks.size());
        for (const Task& task : context.tasks)
            _byId.insert(task->id, &task);
    }

    // The task itself when it is a project, else the nearest projects above it, each once,
    // by title. A project stops the climb.
    const std::vector<const Task*>& ancestorsOf(const Task& task)
    {
        _found.clear();
        if (groupingIsProject(task)) {
            _found.push_back(&task);
            return _found;
        }
        ++_walk;
        _visitedIn.insert(task->id, _walk);
        _stack.clear();
        pushParentsOf(task);
        while (!_stack.empty()) {
            const QString id = std::move(_stack.back());
            _stack.pop_back();
            auto visited = _visitedIn.find(id);
            if (visited != _visitedIn.end() && *visited == _walk)
                continue;
            _visitedIn.insert(id, _walk);
            const Task* ancestor = _byId.value(id);
            if (!ancestor)
                continue;
            if (groupingIsProject(*ancestor))
                _found.push_back(ancestor);
            else
                pushParentsOf(*ancestor);
        }
        std::stable_sort(_found.begin(), _found.end(),
                         [](const Task* a, const Task* b) { return compareTitles((*a)->title, (*b)->title) < 0; });
        return _found;
    }

private:
    void pushParentsOf(const Task& task)
    {
        const auto resolved = _context.parentMissionsByTask.constFind(task->id);
        const QStringList& parents =
            resolved != _context.parentMissionsByTask.constEnd() ? *resolved : task->parentLinkIds;
        for (const QString& parent : parents)
            _stack.push_back(parent);
    }

    const GroupingContext& _context;
    QHash<QString, const Task*> _byId;
    // The walk that last visited an id: no clearing between tasks.
    QHash<QString, quint64> _visitedIn;
    quint64 _walk = 0;
    std::vector<QString> _stack;
    std::vector<const Task*> _found;
};

template<typename Enum, std::size_t N>
std::array<QString, N> groupingWireValues(const std::array<Enum, N>& order)
{
    std::array<QString, N> values;
    for (std::size_t i = 0; i < N; ++i)
        values[i] = wireValue(order[i]);
    return values;
}

std::vector<GroupingBucket> groupingBucketsOf(const QList<Task>& tasks, TaskGroupBy groupBy,
                                              const GroupingContext& context)
{
    GroupingBuckets buckets(groupBy == TaskGroupBy::status ? 6 : groupBy == TaskGroupBy::priority ? 5 : 64);
    switch (groupBy) {
    case TaskGroupBy::status: {
        const auto keys = groupingWireValues(kGroupingStatusOrder);
        for (const Task& task : tasks) {
            const int place = groupingPlaceOf(kGroupingStatusOrder, task->status);
            buckets.add(keys[static_cast<std::size_t>(place)], task, [&](GroupingBucket& bucket) {
                bucket.title = displayName(task->status);
                bucket.order = place;
                bucket.meta.status = task->status;
            });
        }
        break;
    }
    case TaskGroupBy::priority: {
        const auto keys = groupingWireValues(kGroupingPriorityOrder);
        for (const Task& task : tasks) {
            const int place = groupingPlaceOf(kGroupingPriorityOrder, task->priority);
            buckets.add(keys[static_cast<std::size_t>(place)], task, [&](GroupingBucket& bucket) {
                bucket.title = displayName(task->priority);
                bucket.order = place;
                bucket.meta.priority = task->priority;
            });
        }
        break;
    }
    case TaskGroupBy::project: {
        const QString catchAll = kTaskCatchAllGroupKey;
        GroupingProjectWalk walk(context);
        for (const Task& task : tasks) {
            const std::vector<const Task*>& projects = walk.ancestorsOf(task);
            if (projects.empty()) {
                buckets.add(catchAll, task, [](GroupingBucket& bucket) {
                    bucket.title = QStringLiteral("Uncategorised");
                    bucket.catchAll = true;
                });
                continue;
            }
            for (const Task* project : projects) {
                buckets.add((*project)->id, task, [project](GroupingBucket& bucket) {
                    bucket.title =
                        (*project)->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : (*project)->title;
                    bucket.meta.projectId = (*project)->id;
                });
            }
        }
        break;
    }
    case TaskGroupBy::team: {
        const QString catchAll = kTaskCatchAllGroupKey;
        QHash<QString, const Team*> teams;
        teams.reserve(context.teams.size());
        for (const Team& team : context.teams)
            teams.insert(team.id, &team); // a later team with the same id wins
        for (const Task& task : tasks) {
            if (!task->subTeamId || task->subTeamId->isEmpty()) {
                buckets.add(catchAll, task, [](GroupingBucket& bucket) {
                    bucket.title = QStringLiteral("No team");
                    bucket.catchAll = true;
                });
                continue;
            }
            buckets.add(*task->subTeamId, task, [&](GroupingBucket& bucket) {
                const Team* team = teams.value(*task->subTeamId);
                const QString name = team ? team->name.trimmed() : QString();
                bucket.title = name.isEmpty() ? QStringLiteral("Unknown team") : name;
                bucket.meta.teamId = task->subTeamId;
            });
        }
        break;
    }
    case TaskGroupBy::assignee: {
        const QString catchAll = kTaskCatchAllGroupKey;
        for (const Task& task : tasks) {
            if (task->questTeam.isEmpty()) {
                buckets.add(catchAll, task, [](GroupingBucket& bucket) {
                    bucket.title = QStringLiteral("Unassigned");
                    bucket.catchAll = true;
                });
                continue;
            }
            // Only the first assignee counts.
            const TaskAssignment& first = task->questTeam.constFirst();
            buckets.add(first.actorId, task, [&](GroupingBucket& bucket) {
                const QString name = first.userName.value_or(QString()).trimmed();
                if (context.currentUserId == first.actorId)
                    bucket.title = QStringLiteral("Me");
                else
                    bucket.title = name.isEmpty() ? QStringLiteral("Unknown user") : name;
                bucket.meta.userId = first.actorId;
                if (!name.isEmpty())
                    bucket.meta.userName = name;
                bucket.meta.userAvatar = first.userAvatar;
            });
        }
        break;
    }
    case TaskGroupBy::none:
        throw std::logic_error("none is handled by groupTasks");
    }
    return buckets.take();
}

bool groupingBucketBefore(const GroupingBucket& a, const GroupingBucket& b)
{
    if (a.catchAll != b.catchAll)
        return b.catchAll;
    if (a.order != b.order)
        return a.order < b.order;
    if (const int byTitle = compareTitles(a.title, b.title); byTitle != 0)
        return byTitle < 0;
    return compareTitles(a.key, b.key) < 0;
}

} // namespace

QList<TaskGroup> groupTasks(const QList<Task>& tasks, TaskGroupBy groupBy, const GroupingContext& context)
{
    if (tasks.isEmpty())
        return {};
    if (groupBy == TaskGroupBy::none) {
        TaskGroup all;
        all.key = kTaskFlatGroupKey;
        all.title = QStringLiteral("All tasks");
        all.groupBy = TaskGroupBy::none;
        all.tasks = byPosition(tasks);
        return {all};
    }
    std::vector<GroupingBucket> buckets = groupingBucketsOf(tasks, groupBy, context);
    std::stable_sort(buckets.begin(), buckets.end(), groupingBucketBefore);
    QList<TaskGroup> groups;
    groups.reserve(static_cast<qsizetype>(buckets.size()));
    for (GroupingBucket& bucket : buckets) {
        TaskGroup group;
        group.key = std::move(bucket.key);
        group.title = std::move(bucket.title);
        group.groupBy = groupBy;
        group.tasks = groupingTasksByPosition(bucket.members);
        group.meta = std::move(bucket.meta);
        groups.append(std::move(group));
    }
    return groups;
}

QList<TaskGroup> withStatusScaffold(const QList<TaskGroup>& statusGroups)
{
    QList<TaskGroup> columns;
    columns.reserve(5);
    for (TaskStatus status : {TaskStatus::backlog, TaskStatus::todo, TaskStatus::inProgress, TaskStatus::testing,
                              TaskStatus::done}) {
        const QString key = wireValue(status);
        const auto given = std::find_if(statusGroups.cbegin(), statusGroups.cend(),
                                        [&key](const TaskGroup& group) { return group.key == key; });
        if (given != statusGroups.cend()) {
            columns.append(*given);
            continue;
        }
        TaskGroup empty;
        empty.key = key;
        empty.title = displayName(status);
        empty.groupBy = TaskGroupBy::status;
        empty.meta.status = status;
        columns.append(std::move(empty));
    }
    return columns;
}

QList<Task> byPosition(const QList<Task>& tasks)
{
    std::vector<const Task*> members;
    members.reserve(static_cast<std::size_t>(tasks.size()));
    for (const Task& task : tasks)
        members.push_back(&task);
    return groupingTasksByPosition(members);
}

std::vector<TaskTreeNode> buildTaskTree(const QList<Task>& topLevel, const QHash<QString, QList<Task>>& childrenById)
{
    // Built with an explicit stack: a long chain of parents must not run out of call stack.
    // Every children list is reserved to its final size, so the node pointers stay valid.
    struct Frame
    {
        TaskTreeNode* node;
        const QList<Task>* children;
        qsizetype next;
    };
    std::vector<Frame> stack;
    QSet<QString> path; // the ids from the top down to the node being filled
    const auto open = [&](TaskTreeNode& node) {
        if (path.contains(node.task->id))
            return; // a repetition on its own path stays a leaf
        const auto children = childrenById.constFind(node.task->id);
        if (children == childrenById.constEnd() || children->isEmpty())
            return;
        path.insert(node.task->id);
        node.children.reserve(static_cast<std::size_t>(children->size()));
        stack.push_back({&node, &*children, 0});
    };

    std::vector<TaskTreeNode> nodes;
    nodes.reserve(static_cast<std::size_t>(topLevel.size()));
    for (const Task& task : topLevel) {
        nodes.push_back(TaskTreeNode{task, {}, 0});
        open(nodes.back());
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.children->size()) {
                path.remove(frame.node->task->id);
                stack.pop_back();
                continue;
            }
            TaskTreeNode* parent = frame.node;
            const Task& child = (*frame.children)[frame.next++];
            parent->children.push_back(TaskTreeNode{child, {}, parent->depth + 1});
            open(parent->children.back());
        }
    }
    return nodes;
}

QString PositionWrite::toString() const
{
    return QStringLiteral("PositionWrite(") + taskId + QStringLiteral(", ")
           + QString::number(position, 'g', QLocale::FloatingPointShortest) + QLatin1Char(')');
}

size_t qHash(const PositionWrite& write, size_t seed)
{
    return qHashMulti(seed, write.taskId, write.position);
}

QList<PositionWrite> reorderWrites(const QList<Task>& siblings, const QString& movedId,
                                   const std::optional<QString>& beforeId)
{
    const auto moved =
        std::find_if(siblings.cbegin(), siblings.cend(), [&movedId](const Task& task) { return task->id == movedId; });
    if (moved == siblings.cend() || beforeId == movedId)
        return {};

    std::vector<const Task*> order;
    order.reserve(static_cast<std::size_t>(siblings.size()));
    for (const Task& task : siblings) {
        if (task->id != movedId)
            order.push_back(&task);
    }
    std::size_t target = order.size();
    if (beforeId) {
        const auto before =
            std::find_if(order.cbegin(), order.cend(), [&beforeId](const Task* task) { return (*task)->id == *beforeId; });
        if (before == order.cend())
            return {};
        target = static_cast<std::size_t>(before - order.cbegin());
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(target), &*moved);

    bool same = order.size() == static_cast<std::size_t>(siblings.size());
    for (std::size_t i = 0; same && i < order.size(); ++i)
        same = (*order[i])->id == siblings[static_cast<qsizetype>(i)]->id;
    if (same)
        return {};

    std::vector<double> positions;
    positions.reserve(static_cast<std::size_t>(siblings.size()));
    bool renumber = false;
    for (const Task& task : siblings) {
        const std::optional<double> position = groupingPositionOf(task);
        if (!position) {
            renumber = true;
            break;
        }
        positions.push_back(*position);
    }
    if (!renumber) {
        std::sort(positions.begin(), positions.end());
        renumber = std::adjacent_find(positions.cbegin(), positions.cend()) != positions.cend();
    }

    if (!renumber) {
        const Task* previous = target > 0 ? order[target - 1] : nullptr;
        const Task* next = target + 1 < order.size() ? order[target + 1] : nullptr;
        if (!previous)
            return {PositionWrite{movedId, *(*next)->position - 1}};
        if (!next)
            return {PositionWrite{movedId, *(*previous)->position + 1}};
        const double p = *(*previous)->position;
        const double n = *(*next)->position;
        const double middle = p + (n - p) / 2;
        if (middle != p && middle != n)
            return {PositionWrite{movedId, middle}};
    }

    // Renumber 1..n, writing only the tasks whose number changes.
    QHash<QString, std::optional<double>> current;
    current.reserve(siblings.size());
    for (const Task& task : siblings) {
        if (!current.contains(task->id))
            current.insert(task->id, groupingPositionOf(task));
    }
    QList<PositionWrite> writes;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double number = static_cast<double>(i + 1);
        const std::optional<double> position = current.value((*order[i])->id);
        if (!position || *position != number)
            writes.append(PositionWrite{(*order[i])->id, number});
    }
    return writes;
}

} // namespace tolvik
