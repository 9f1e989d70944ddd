#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace tolvik {

class KeyedList;
class StateContainer;
class ThemedLabel;

// The task tree at the foot of the filters rail in the graph view: the filtered tasks by the
// store's grouping, each group collapsible ("done" and "cancelled" start closed), each task
// expandable into its subtasks, read on demand with a spinner and a retry per task. A tap
// selects the task in the store; it does not navigate. Its open and loading sets end with it.
class RailTaskTree : public QWidget
{
    Q_OBJECT

public:
    explicit RailTaskTree(StateContainer& state, QWidget* parent = nullptr);
    ~RailTaskTree() override;

    KeyedList* list() const { return _list; }
    // The rows in order: "rail-tree-group-<group key>", "rail-tree-task:<group key>/<ids down to the
    // task>", "rail-tree-none:<same path>" for a "No subtasks" row.
    QStringList rowKeys() const;
    // While there is no group: "No matching tasks", "No tasks yet", or, for a list never read,
    // that it is offline or could not load; else empty.
    QString emptyText() const;

    bool isExpanded(const QString& taskId) const { return _expanded.contains(taskId); }
    bool isLoadingChildren(const QString& taskId) const { return _loadingChildren.contains(taskId); }
    bool hasFailedChildren(const QString& taskId) const { return _failedChildren.contains(taskId); }
    bool isGroupCollapsed(const QString& key) const { return _collapsedGroups.contains(key); }

    void toggleGroup(const QString& key);
    void toggleExpand(const QString& taskId);
    void loadChildren(const QString& taskId);
    void selectTask(const QString& taskId);

private:
    struct Rows;
    class Delegate;
    friend class Delegate;

    void queueRebuild();
    void rebuild();
    // The task row a row widget shows; null for another kind.
    const struct RailTaskTreeRow* rowOf(const QWidget* row) const;

    QPointer<StateContainer> _state;
    QSet<QString> _loadingChildren;
    QSet<QString> _failedChildren;
    QSet<QString> _expanded;
    QSet<QString> _collapsedGroups;
    std::shared_ptr<Rows> _rows;
    KeyedList* _list;
    ThemedLabel* _empty;
    bool _rebuildQueued = false;
};

} // namespace tolvik
