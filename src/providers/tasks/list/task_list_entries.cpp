#include "providers/tasks/list/task_list_entries.h"

#include "core/chat/mention_tokens.h"

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

QString entrySatelliteKindName(TaskSatelliteKind kind)
{
    return kind == TaskSatelliteKind::chat ? QStringLiteral("chat") : QStringLiteral("document");
}

// Collects one build's entries and row tables.
class TaskListEntryBuilder
{
public:
    explicit TaskListEntryBuilder(const TaskListEntryInputs& in) : _in(in), _trashed(in.variant == TaskListVariant::trashed)
    {
    }

    TaskListEntries take() { return std::move(_out); }

    void reserve(qsizetype count)
    {
        _out.entries.reserve(size_t(count));
        _out.keys.reserve(count);
        _out.positions.reserve(count);
        _out.rowKeys.reserve(count);
        _out.visibleTasks.reserve(count);
        _out.rowIndex.reserve(count);
    }

    void addDuplicates()
    {
        TaskListEntry e;
        e.kind = TaskListEntryKind::duplicates;
        e.key = QStringLiteral("duplicates");
        add(std::move(e));
    }

    void addTrash()
    {
        const std::vector<TaskTreeNode> nodes = buildTaskTree(_in.tasks, _in.children);
        for (size_t i = 0; i < nodes.size(); ++i)
            addNode(nodes[i], QString(), 0, i + 1 == nodes.size(), std::nullopt, QString(), true);
    }

    void addGroup(const TaskGroup& group)
    {
        if (_in.groupBy == TaskGroupBy::none) {
            const std::vector<TaskTreeNode> nodes = buildTaskTree(group.tasks, _in.children);
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (i > 0)
                    _separateNext = true;
                addNode(nodes[i], group.key, 0, i + 1 == nodes.size(), std::nullopt, QString(), false);
            }
            if (!nodes.empty())
                _separateNext = true;
            addGroupComposer(group.key);
            return;
        }
        const bool collapsed = addHeader(group.key, group, false);
        if (!collapsed) {
            const QList<TaskGroup> subgroups = _in.subgroupBy == TaskGroupBy::none
                                                   ? QList<TaskGroup>{}
                                                   : groupTasks(group.tasks, _in.subgroupBy, _in.groupingContext);
            if (subgroups.isEmpty()) {
                addRows(group.tasks, group.key, 0);
                _separateNext = true;
                addGroupComposer(group.key);
            } else {
                for (qsizetype i = 0; i < subgroups.size(); ++i) {
                    if (i > 0)
                        _separateNext = true;
                    addSubgroup(group.key, subgroups[i]);
                }
            }
        }
        TaskListEntry gap;
        gap.kind = TaskListEntryKind::gap;
        gap.key = QStringLiteral("gap:") + group.key;
        gap.groupKey = group.key;
        add(std::move(gap));
    }

private:
    void addSubgroup(const QString& parentKey, const TaskGroup& subgroup)
    {
        const QString key = parentKey + QLatin1Char(':') + subgroup.key;
        if (addHeader(key, subgroup, true))
            return;
        addRows(subgroup.tasks, key, 1);
        _separateNext = false;
        addGroupComposer(key);
    }

    // Adds the header; answers whether the group is collapsed.
    bool addHeader(const QString& key, const TaskGroup& group, bool isSubgroup)
    {
        TaskListEntry e;
        e.kind = TaskListEntryKind::groupHeader;
        e.key = QStringLiteral("group:") + key;
        e.groupKey = key;
        e.group = std::make_shared<const TaskGroup>(group);
        e.isSubgroup = isSubgroup;
        e.collapsed = _in.collapsedGroupKeys.contains(key);
        const bool collapsed = e.collapsed;
        add(std::move(e));
        return collapsed;
    }

    void addGroupComposer(const QString& key)
    {
        TaskListEntry e;
        e.kind = TaskListEntryKind::groupComposer;
        e.key = QStringLiteral("composer:") + key;
        e.groupKey = key;
        add(std::move(e));
    }

    void addRows(const QList<Task>& tasks, const QString& groupKey, int baseDepth)
    {
        const std::vector<TaskTreeNode> nodes = buildTaskTree(tasks, _in.children);
        for (size_t i = 0; i < nodes.size(); ++i)
            addNode(nodes[i], groupKey, baseDepth, i + 1 == nodes.size(), std::nullopt, QString(), false);
    }

    void addNode(const TaskTreeNode& node, const QString& groupKey, int baseDepth, bool isLastSibling,
                 const std::optional<QString>& parentId, const QString& parentRowKey, bool separateAll)
    {
        const Task& task = node.task;
        const int depth = baseDepth + node.depth;
        const QString rowKey = taskListRowKey(groupKey, parentRowKey, task->id);
        const bool expanded = _in.expandedIds.contains(task->id);
        const bool hasChildren = !node.children.empty() || taskListCountSaysChildren(task, _in.children);
        const bool loading = _in.loadingChildren.contains(task->id);
        const bool failed = _in.failedChildren.contains(task->id);

        if (separateAll && !_out.entries.empty())
            _separateNext = true;
        TaskListEntry row;
        row.kind = TaskListEntryKind::row;
        row.key = QStringLiteral("row:") + rowKey;
        row.depth = depth;
        row.task = task;
        row.rowKey = rowKey;
        row.parentId = parentId;
        row.hasChildren = hasChildren;
        row.isExpanded = expanded;
        row.isMuted = !_trashed && _in.mutedIds.contains(task->id);
        row.isLastSibling = isLastSibling;
        if (_positions().contains(row.key))
            return; // the same task twice at one place: shown once
        _out.rowIndex.insert(rowKey, int(_out.entries.size()));
        _out.rowKeys.append(rowKey);
        _out.visibleTasks.append(task);
        if (!parentRowKey.isEmpty())
            _out.rowParent.insert(rowKey, parentRowKey);
        add(std::move(row));

        if (!expanded)
            return;
        for (size_t i = 0; i < node.children.size(); ++i)
            addNode(node.children[i], groupKey, baseDepth, i + 1 == node.children.size(), task->id, rowKey,
                    separateAll);
        if (!_trashed) {
            const QList<TaskSatellite> satellites = satellitesOf(task, _in.roomsByTask, _in.documents);
            for (const TaskSatellite& satellite : satellites)
                addSatellite(satellite, task, rowKey, depth + 1);
        }
        if (node.children.empty() && (loading || failed)) {
            if (separateAll)
                _separateNext = true;
            TaskListEntry status;
            status.kind = TaskListEntryKind::subtaskStatus;
            status.key = rowKey + QStringLiteral("/status");
            status.depth = depth + 1;
            status.task = task;
            status.rowKey = rowKey;
            status.loading = loading;
            status.failed = failed && !loading;
            add(std::move(status));
        }
        if (!_trashed && hasChildren && !loading && !failed) {
            TaskListEntry composer;
            composer.kind = TaskListEntryKind::childComposer;
            composer.key = rowKey + QStringLiteral("/composer");
            composer.depth = depth + 1;
            composer.task = task;
            composer.rowKey = rowKey;
            add(std::move(composer));
        }
    }

    void addSatellite(const TaskSatellite& satellite, const Task& task, const QString& rowKey, int depth)
    {
        TaskListEntry e;
        e.kind = TaskListEntryKind::satellite;
        e.key = rowKey + QStringLiteral("/sat:") + entrySatelliteKindName(satellite.kind) + QLatin1Char(':') + satellite.id;
        e.depth = depth;
        e.task = task;
        e.rowKey = rowKey;
        e.hasChildren = satellite.kind == TaskSatelliteKind::document && _in.documentsWithChildren.contains(satellite.id);
        e.isExpanded = e.hasChildren && _in.expandedDocuments.contains(satellite.id);
        auto shared = std::make_shared<const TaskSatellite>(satellite);
        e.satellite = shared;
        const bool expanded = e.isExpanded;
        const QString key = e.key;
        add(std::move(e));
        if (!expanded)
            return;
        TaskListEntry children;
        children.kind = TaskListEntryKind::satelliteChildren;
        children.key = key + QStringLiteral("/children");
        children.depth = depth + 1;
        children.task = task;
        children.rowKey = rowKey;
        children.satellite = std::move(shared);
        add(std::move(children));
    }

    const QHash<QString, int>& _positions() const { return _out.positions; }

    void add(TaskListEntry entry)
    {
        entry.separated = std::exchange(_separateNext, false);
        if (_out.positions.contains(entry.key))
            return;
        _out.positions.insert(entry.key, int(_out.entries.size()));
        _out.keys.append(entry.key);
        _out.entries.push_back(std::move(entry));
    }

    const TaskListEntryInputs& _in;
    const bool _trashed;
    TaskListEntries _out;
    bool _separateNext = false;
};

} // namespace

const TaskListEntry* TaskListEntries::find(const QString& key) const
{
    const auto it = positions.constFind(key);
    return it == positions.cend() ? nullptr : &entries[size_t(*it)];
}

QString taskListRowKey(const QString& groupKey, const QString& parentRowKey, const QString& taskId)
{
    return groupKey + QLatin1Char('/') + parentRowKey + QLatin1Char('/') + taskId;
}

bool taskListCountSaysChildren(const Task& task, const QHash<QString, QList<Task>>& children)
{
    if (children.contains(task->id))
        return false;
    const qint64 count = task->subtaskCount ? *task->subtaskCount : qint64(task->subtaskIds.size());
    return count > 0;
}

TaskListEntries buildTaskListEntries(const TaskListEntryInputs& inputs)
{
    TaskListEntryBuilder builder(inputs);
    builder.reserve(inputs.tasks.size() + inputs.tasks.size() / 8 + 64);
    if (inputs.variant == TaskListVariant::trashed) {
        builder.addTrash();
        return builder.take();
    }
    builder.addDuplicates();
    const QList<TaskGroup> groups = groupTasks(inputs.tasks, inputs.groupBy, inputs.groupingContext);
    for (const TaskGroup& group : groups)
        builder.addGroup(group);
    return builder.take();
}

QStringList chatLinkTaskIds(const QSet<QString>& expandedIds)
{
    QStringList ids(expandedIds.cbegin(), expandedIds.cend());
    std::sort(ids.begin(), ids.end());
    if (ids.size() > kTaskListChatLinkLimit)
        ids.resize(kTaskListChatLinkLimit);
    return ids;
}

QList<TaskListDocChild> taskListDocChildren(const Document& document, const QList<ChatRoom>& rooms)
{
    QList<TaskListDocChild> out;
    QSet<QString> discussions;
    for (const ChatRoom& room : rooms)
        if (room.documentId && *room.documentId == document.id)
            discussions.insert(room.id);
    if (!discussions.isEmpty())
        for (const ChatRoom& room : rooms)
            if (room.parentRoomId && discussions.contains(*room.parentRoomId)) {
                const QString name = room.name ? room.name->trimmed() : QString();
                out.append({name.isEmpty() ? QStringLiteral("Comment") : name, true});
            }
    QSet<QString> seen;
    for (const MentionToken& token : parseMentionTokens(document.content.value_or(QString()))) {
        const bool linked = token.kind == QLatin1String("task") || token.kind == QLatin1String("doc")
                            || token.kind == QLatin1String("document");
        if (!linked || seen.contains(token.kind + QLatin1Char(':') + token.id))
            continue;
        seen.insert(token.kind + QLatin1Char(':') + token.id);
        out.append({token.label, false});
    }
    return out;
}

QSet<QString> documentIdsOfExpanded(const QList<Task>& tasks, const QHash<QString, QList<Task>>& children,
                                    const QSet<QString>& expandedIds)
{
    QSet<QString> ids;
    if (expandedIds.isEmpty())
        return ids;
    QHash<QString, Task> byId;
    for (const Task& task : tasks)
        if (expandedIds.contains(task->id))
            byId.insert(task->id, task);
    for (const QList<Task>& list : children)
        for (const Task& task : list)
            if (expandedIds.contains(task->id))
                byId.insert(task->id, task);
    for (const Task& task : std::as_const(byId))
        for (const QString& id : task->attachedDocumentIds)
            ids.insert(id);
    return ids;
}

} // namespace tolvik
