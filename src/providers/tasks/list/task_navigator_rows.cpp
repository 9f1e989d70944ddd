#include "providers/tasks/list/task_navigator_rows.h"

#include "models/tasks/list/apply_group.h"
#include "models/tasks/list/task_colors.h"
#include "providers/tasks/list/task_list_entries.h"

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// Collects one build's rows.
class TaskNavigatorRowBuilder
{
public:
    explicit TaskNavigatorRowBuilder(const TaskNavigatorRowInputs& in) : _in(in) {}

    TaskNavigatorRows take() { return std::move(_out); }

    void addGroup(const TaskGroup& group)
    {
        const bool grouped = group.groupBy != TaskGroupBy::none;
        auto shared = std::make_shared<const TaskGroup>(group);
        bool collapsed = false;
        if (grouped) {
            collapsed = _in.collapsedGroupKeys.contains(group.key);
            TaskNavigatorRow header;
            header.kind = TaskNavigatorRowKind::groupHeader;
            header.key = QStringLiteral("header:") + group.key;
            header.groupKey = group.key;
            header.group = shared;
            header.collapsed = collapsed;
            add(std::move(header));
        }
        if (!collapsed) {
            const QList<TaskGroup> subgroups = grouped && _in.subgroupBy != TaskGroupBy::none
                                                   ? groupTasks(group.tasks, _in.subgroupBy, _in.grouping)
                                                   : QList<TaskGroup>{};
            if (subgroups.isEmpty()) {
                addTrees(group.tasks, group.key, grouped ? 1 : 0, 0);
                addComposer(group.key, shared, nullptr);
            } else {
                for (const TaskGroup& sub : subgroups)
                    addSubgroup(shared, sub);
            }
        }
        TaskNavigatorRow gap;
        gap.kind = TaskNavigatorRowKind::gap;
        gap.key = QStringLiteral("gap:") + group.key;
        gap.groupKey = group.key;
        add(std::move(gap));
    }

private:
    void addSubgroup(const std::shared_ptr<const TaskGroup>& group, const TaskGroup& subgroup)
    {
        TaskGroup combined = subgroup;
        combined.key = group->key + QLatin1Char(':') + subgroup.key;
        auto shared = std::make_shared<const TaskGroup>(std::move(combined));
        TaskNavigatorRow header;
        header.kind = TaskNavigatorRowKind::subgroupHeader;
        header.key = QStringLiteral("header:") + shared->key;
        header.groupKey = shared->key;
        header.group = group;
        header.subgroup = shared;
        header.collapsed = _in.collapsedGroupKeys.contains(shared->key);
        header.shift = 12;
        const bool collapsed = header.collapsed;
        add(std::move(header));
        if (collapsed)
            return;
        addTrees(subgroup.tasks, shared->key, 2, 12);
        addComposer(shared->key, group, shared);
    }

    void addComposer(const QString& key, const std::shared_ptr<const TaskGroup>& group,
                     const std::shared_ptr<const TaskGroup>& subgroup)
    {
        TaskNavigatorRow composer;
        composer.kind = TaskNavigatorRowKind::groupComposer;
        composer.key = QStringLiteral("composer:") + key;
        composer.groupKey = key;
        composer.group = group;
        composer.subgroup = subgroup;
        composer.shift = subgroup ? 12 : 0;
        add(std::move(composer));
    }

    void addTrees(const QList<Task>& tasks, const QString& groupKey, int baseDepth, int shift)
    {
        const std::vector<TaskTreeNode> nodes = buildTaskTree(tasks, _in.children);
        for (size_t i = 0; i < nodes.size(); ++i)
            addNode(nodes[i], groupKey, baseDepth, shift, i + 1 == nodes.size(), std::nullopt, QString());
    }

    void addNode(const TaskTreeNode& node, const QString& groupKey, int baseDepth, int shift, bool lastSibling,
                 const std::optional<QString>& parentId, const QString& parentRowKey)
    {
        const Task& task = node.task;
        const QString& id = task->id;
        const int depth = baseDepth + node.depth;
        const QString rowKey = taskListRowKey(groupKey, parentRowKey, id);
        const bool hasChildren = taskNavigatorHasChildren(task, !node.children.empty(), _in.taskRooms, _in.terminalRuns);
        const bool expanded = hasChildren && _in.expanded.contains(id);
        const bool loading = _in.loadingChildren.contains(id);

        TaskNavigatorRow row;
        row.kind = TaskNavigatorRowKind::task;
        row.key = QStringLiteral("task:") + rowKey;
        if (_out.positions.contains(row.key))
            return; // the same task twice at one place: shown once
        row.depth = depth;
        row.shift = shift;
        row.task = task;
        row.parentId = parentId;
        row.groupKey = groupKey;
        row.hasChildren = hasChildren;
        row.expanded = expanded;
        row.muted = _in.muted.contains(id);
        row.lastSibling = lastSibling;
        row.failed = _in.failedChildren.contains(id) && !loading;
        add(std::move(row));
        if (!expanded)
            return;

        const qsizetype before = _out.rows.size();
        for (size_t i = 0; i < node.children.size(); ++i)
            addNode(node.children[i], groupKey, baseDepth, shift, i + 1 == node.children.size(), id, rowKey);
        for (const TaskSatellite& satellite : satellitesOf(task, _in.taskRooms, _in.documents))
            addSatellite(satellite, task, rowKey, groupKey, depth + 1, shift);
        if (const auto runs = _in.terminalRuns.constFind(id); runs != _in.terminalRuns.cend())
            for (const TerminalRun& run : *runs)
                addTerminal(run, task, rowKey, groupKey, depth + 1, shift);
        const bool gaveRows = qsizetype(_out.rows.size()) > before;
        if (!gaveRows && loading) {
            TaskNavigatorRow status;
            status.kind = TaskNavigatorRowKind::loading;
            status.key = rowKey + QStringLiteral("/loading");
            status.depth = depth + 1;
            status.shift = shift;
            status.task = task;
            status.groupKey = groupKey;
            add(std::move(status));
        }
        if (!loading && _in.canEdit && _in.canEdit(task)) {
            TaskNavigatorRow composer;
            composer.kind = TaskNavigatorRowKind::childComposer;
            composer.key = rowKey + QStringLiteral("/composer");
            composer.depth = depth + 1;
            composer.shift = shift;
            composer.task = task;
            composer.groupKey = groupKey;
            add(std::move(composer));
        }
    }

    void addSatellite(const TaskSatellite& satellite, const Task& task, const QString& rowKey,
                      const QString& groupKey, int depth, int shift)
    {
        const bool isChat = satellite.kind == TaskSatelliteKind::chat;
        TaskNavigatorRow e;
        e.kind = isChat ? TaskNavigatorRowKind::chat : TaskNavigatorRowKind::document;
        e.key = rowKey + (isChat ? QStringLiteral("/chat:") : QStringLiteral("/doc:")) + satellite.id;
        e.depth = depth;
        e.shift = shift;
        e.task = task;
        e.groupKey = groupKey;
        auto shared = std::make_shared<const TaskSatellite>(satellite);
        e.satellite = shared;
        if (!isChat) {
            const auto doc = _in.documents.constFind(satellite.id);
            e.hasChildren = taskNavigatorDocumentHasChildren(
                satellite.id, doc == _in.documents.cend() ? nullptr : &*doc, _in.rooms);
            e.expanded = e.hasChildren && _in.expanded.contains(QStringLiteral("doc:") + satellite.id);
        }
        const bool expanded = e.expanded;
        const QString key = e.key;
        add(std::move(e));
        if (!expanded)
            return;
        TaskNavigatorRow children;
        children.kind = TaskNavigatorRowKind::documentChildren;
        children.key = key + QStringLiteral("/children");
        children.depth = depth;
        children.shift = shift;
        children.task = task;
        children.groupKey = groupKey;
        children.satellite = std::move(shared);
        add(std::move(children));
    }

    void addTerminal(const TerminalRun& run, const Task& task, const QString& rowKey, const QString& groupKey,
                     int depth, int shift)
    {
        const std::optional<TerminalExecution> latest = run.latest();
        if (!latest)
            return;
        TaskNavigatorRow e;
        e.kind = TaskNavigatorRowKind::terminal;
        e.key = rowKey + QStringLiteral("/term:") + run.id;
        e.depth = depth;
        e.shift = shift;
        e.task = task;
        e.groupKey = groupKey;
        e.run = std::make_shared<const TerminalRun>(run);
        e.execution = std::make_shared<const TerminalExecution>(*latest);
        add(std::move(e));
    }

    void add(TaskNavigatorRow row)
    {
        if (_out.positions.contains(row.key))
            return;
        _out.positions.insert(row.key, int(_out.rows.size()));
        _out.keys.append(row.key);
        _out.rows.push_back(std::move(row));
    }

    const TaskNavigatorRowInputs& _in;
    TaskNavigatorRows _out;
};

bool navigatorContainsTask(const QList<Task>& tasks, const QString& id)
{
    return std::any_of(tasks.begin(), tasks.end(), [&id](const Task& t) { return t->id == id; });
}

} // namespace

const TaskNavigatorRow* TaskNavigatorRows::find(const QString& key) const
{
    const auto it = positions.constFind(key);
    return it == positions.cend() ? nullptr : &rows[size_t(*it)];
}

TaskNavigatorRows buildTaskNavigatorRows(const TaskNavigatorRowInputs& inputs)
{
    TaskNavigatorRowBuilder builder(inputs);
    for (const TaskGroup& group : inputs.groups)
        builder.addGroup(group);
    return builder.take();
}

bool taskNavigatorHasChildren(const Task& task, bool treeHasChildren, const QHash<QString, QList<ChatRoom>>& taskRooms,
                              const QHash<QString, QList<TerminalRun>>& terminalRuns)
{
    if (treeHasChildren || task->subtaskCount.value_or(0) > 0 || !task->subtaskIds.isEmpty()
        || !task->attachedDocumentIds.isEmpty())
        return true;
    if (const auto rooms = taskRooms.constFind(task->id); rooms != taskRooms.cend() && !rooms->isEmpty())
        return true;
    if (const auto runs = terminalRuns.constFind(task->id); runs != terminalRuns.cend())
        return std::any_of(runs->begin(), runs->end(), [](const TerminalRun& run) { return run.latest().has_value(); });
    return false;
}

QList<Task> taskNavigatorKnownTasks(const QList<Task>& roots, const QMap<QString, QList<Task>>& children)
{
    QList<Task> known;
    QHash<QString, qsizetype> at;
    known.reserve(roots.size());
    at.reserve(roots.size());
    const auto put = [&](const Task& task) {
        if (const auto found = at.constFind(task->id); found != at.cend()) {
            known[*found] = task;
            return;
        }
        at.insert(task->id, known.size());
        known.append(task);
    };
    for (const Task& task : roots)
        put(task);
    for (const QList<Task>& list : children)
        for (const Task& task : list)
            put(task);
    return known;
}

QStringList taskNavigatorLinkedRoomTaskIds(const QList<Task>& roots, const QMap<QString, QList<Task>>& children,
                                           const std::optional<QString>& selectedTaskId)
{
    QStringList ids;
    QSet<QString> seen;
    const auto put = [&](const QString& id) {
        if (ids.size() >= kTaskNavigatorChatLinkLimit || seen.contains(id))
            return;
        seen.insert(id);
        ids.append(id);
    };
    for (const Task& task : roots)
        put(task->id);
    for (const QList<Task>& list : children)
        for (const Task& task : list)
            put(task->id);
    if (selectedTaskId)
        put(*selectedTaskId);
    return ids;
}

QSet<QString> taskNavigatorDocumentIds(const QSet<QString>& expanded, const QList<Task>& knownTasks)
{
    QSet<QString> ids;
    if (expanded.isEmpty())
        return ids;
    for (const Task& task : knownTasks)
        if (expanded.contains(task->id))
            for (const QString& id : task->attachedDocumentIds)
                ids.insert(id);
    return ids;
}

int taskNavigatorDocumentThreadRooms(const QString& documentId, const QList<ChatRoom>& rooms)
{
    if (documentId.isEmpty())
        return 0;
    QSet<QString> discussions;
    for (const ChatRoom& room : rooms)
        if (room.documentId && *room.documentId == documentId)
            discussions.insert(room.id);
    if (discussions.isEmpty())
        return 0;
    return int(std::count_if(rooms.begin(), rooms.end(), [&](const ChatRoom& room) {
        return room.parentRoomId && discussions.contains(*room.parentRoomId);
    }));
}

bool taskNavigatorDocumentHasChildren(const QString& documentId, const Document* document,
                                      const QList<ChatRoom>& rooms)
{
    if (taskNavigatorDocumentThreadRooms(documentId, rooms) > 0)
        return true;
    if (!document)
        return false;
    // Mentions of tasks and documents only; comment threads were counted above.
    return !taskListDocChildren(*document, {}).isEmpty();
}

QList<Task> taskNavigatorSiblings(const std::optional<QString>& parentId, const QString& groupKey,
                                  const QList<TaskGroup>& groups, const QHash<QString, QList<Task>>& children,
                                  TaskGroupBy subgroupBy, const GroupingContext& grouping)
{
    if (parentId)
        return children.value(*parentId);
    const QStringList parts = groupKey.split(QLatin1Char(':'));
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const TaskGroup& g) { return g.key == parts.first(); });
    if (group == groups.end())
        return {};
    if (parts.size() < 2)
        return group->tasks;
    const QString subKey = groupKey.mid(parts.first().size() + 1);
    for (const TaskGroup& sub : groupTasks(group->tasks, subgroupBy, grouping))
        if (sub.key == subKey)
            return sub.tasks;
    return {};
}

bool taskNavigatorZoneAccepts(const QString& draggedId, const std::optional<QString>& dragParentId,
                              const std::optional<QString>& zoneParentId, const std::optional<QString>& beforeId,
                              const QList<Task>& siblings)
{
    if (beforeId == draggedId)
        return false;
    if (dragParentId != zoneParentId)
        return false;
    if (!navigatorContainsTask(siblings, draggedId))
        return false;
    return !beforeId || navigatorContainsTask(siblings, *beforeId);
}

bool taskNavigatorHeaderBlocked(const QList<TaskGroup>& headerGroups, bool dropIntoGroups, bool dragging,
                                const std::optional<QString>& dragGroupKey, const QString& headerKey)
{
    if (!dropIntoGroups || !dragging || dragGroupKey == headerKey)
        return true;
    return std::any_of(headerGroups.begin(), headerGroups.end(),
                       [](const TaskGroup& group) { return !canAssignToGroup(group); });
}

QList<TaskAssignment> taskNavigatorGroupAssignees(const TaskGroup& group, Instant now)
{
    QList<TaskAssignment> assignees;
    if (!group.meta.userId)
        return assignees;
    const QString userId = *group.meta.userId;
    TaskAssignment a;
    a.id = userId;
    a.actorId = userId;
    a.assignedBy = userId;
    a.assignedAt = now;
    a.userAvatar = group.meta.userAvatar;
    for (const Task& task : group.tasks) {
        const auto match = std::find_if(task->questTeam.begin(), task->questTeam.end(),
                                        [&](const TaskAssignment& existing) { return existing.actorId == userId; });
        if (match != task->questTeam.end()) {
            a.userName = match->userName;
            break;
        }
    }
    assignees << a;
    return assignees;
}

CreateTaskAndOpenOptions taskNavigatorGroupCreateOptions(const TaskGroup& group, const TaskGroup* subgroup,
                                                         Instant now)
{
    const auto source = [&](TaskGroupBy kind) -> const TaskGroup* {
        if (subgroup && subgroup->groupBy == kind)
            return subgroup;
        if (group.groupBy == kind)
            return &group;
        return nullptr;
    };
    CreateTaskAndOpenOptions options;
    if (const TaskGroup* g = source(TaskGroupBy::project); g && g->meta.projectId)
        options.parentIds << *g->meta.projectId;
    if (const TaskGroup* g = source(TaskGroupBy::status))
        options.status = g->meta.status;
    if (const TaskGroup* g = source(TaskGroupBy::priority))
        options.priority = g->meta.priority;
    if (const TaskGroup* g = source(TaskGroupBy::team))
        options.subTeamId = g->meta.teamId;
    if (const TaskGroup* g = source(TaskGroupBy::assignee))
        options.assignees = taskNavigatorGroupAssignees(*g, now);
    return options;
}

QStringList taskNavigatorTaskFacts(const Task& task, const std::optional<QString>& agentName)
{
    QStringList facts;
    if (agentName)
        facts << *agentName + QStringLiteral(" is working on this");
    if (task->priority != TaskPriority::none)
        facts << priorityConfigOf(task->priority).label;
    if (task->subtaskCount.value_or(0) > 0)
        facts << QString::number(task->subtaskDoneCount.value_or(0)) + QLatin1Char('/')
                     + QString::number(*task->subtaskCount) + QStringLiteral(" subtasks");
    return facts;
}

QStringList taskNavigatorChatFacts(const ChatRoom& room, const std::optional<QString>& agentName)
{
    QStringList facts;
    if (agentName)
        facts << *agentName + QStringLiteral(" is working on this");
    if (room.unreadCount > 0)
        facts << QString::number(room.unreadCount) + QStringLiteral(" unread");
    if (room.directMembers)
        facts << QString::number(room.directMembers->size()) + QStringLiteral(" members");
    return facts;
}

QString terminalExecutionStatusLabel(const TerminalExecution& execution)
{
    const QString& s = execution.status;
    if (s == QLatin1String("queued") || s == QLatin1String("connecting"))
        return QStringLiteral("Queued");
    if (s == QLatin1String("running") || s == QLatin1String("stopping"))
        return QStringLiteral("Working");
    if (s == QLatin1String("needs_input"))
        return QStringLiteral("Needs you");
    if (s == QLatin1String("paused"))
        return QStringLiteral("Paused");
    // The record carries no controller, so the viewer cannot be the one in control.
    if (s == QLatin1String("user_controlling"))
        return QStringLiteral("Someone else is in control");
    if (s == QLatin1String("disconnected"))
        return QStringLiteral("Not responding");
    if (s == QLatin1String("completed"))
        return QStringLiteral("Done");
    if (s == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (s == QLatin1String("cancelled"))
        return QStringLiteral("Stopped");
    return {};
}

} // namespace tolvik
