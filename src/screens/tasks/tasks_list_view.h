#pragma once

#include "models/tasks/records/task.h"
#include "providers/tasks/list/task_list_entries.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class KeyedList;
class StateContainer;

// What the host hands the list; the rest it reads from the window's holders.
struct TasksListViewInputs
{
    // Already filtered and sorted, in display order.
    QList<Task> tasks;
    // The task open beside the list: its row is marked active.
    std::optional<QString> activeTaskId;
    // A search text is active (the empty state says so).
    bool searching = false;
    TaskListVariant variant = TaskListVariant::board;
    // The empty state offers a create button (telling createTaskRequested).
    bool offersCreate = false;
    // Trash: rows the user may trash offer a restore button (telling restoreTaskRequested).
    bool offersRestore = false;
    std::optional<QString> emptyTitle;
    std::optional<QString> emptyMessage;
    // The create button's label; none reads "Create Task".
    std::optional<QString> createLabel;
    // Trash: the children of trashed tasks by parent id; the board passes none.
    QHash<QString, QList<Task>> trashChildren;
};

// The grouped task list: one flat, virtualised list of keyed entries (duplicates section, group
// and subgroup headers, rows with their expanded subtrees, satellites, subtask status rows,
// composers, separators and gaps), the skeleton while the store first loads, the empty state, and
// the bulk bar below the list in selection mode. A task shown in several places has one entry per
// place; a change to one task rebinds only its own rows.
class TasksListView : public QWidget
{
    Q_OBJECT

public:
    TasksListView(StateContainer& window, TasksListViewInputs inputs, QWidget* parent = nullptr);
    ~TasksListView() override;

    void setInputs(TasksListViewInputs inputs);
    const TasksListViewInputs& inputs() const { return _inputs; }

    // The entries of the last build, in list order.
    const TaskListEntries& entries() const;
    KeyedList* list() const;
    // Shown instead of the list: the skeleton while loading, the empty state without tasks.
    bool showsSkeleton() const;
    bool showsEmptyState() const;
    // The store's list read was refused and nothing is held: no empty state, no offer to create.
    bool showsNotRead() const;
    bool showsBulkBar() const;
    // How many times row widgets were bound to a task's values since the view was made.
    int rowBinds() const;
    // How many full rebuilds of the entries ran.
    int builds() const;

    // Makes the content of the board's first entry, the duplicate-tasks section (it may hide itself
    // when there are none); without it the entry is empty.
    void setDuplicatesSection(std::function<QWidget*(QWidget* parent)> make);

    // A row's drag as the pointer runs it: started on the row keyed `rowKey` (false: it may not be
    // dragged: trash, selection mode, no edit right), then ended or cancelled. Drops end it too.
    bool beginRowDrag(const QString& rowKey);
    void endRowDrag();
    bool rowDragUnderWay() const;
    // The group header a dragged row is over.
    std::optional<QString> dropHeaderKey() const;
    // The insertion line shown at the row edge a dragged row is over, in the list's viewport.
    std::optional<QRectF> insertionLine() const;
    // Tasks whose header drop is being written: their rows show as moving.
    const QSet<QString>& movingTaskIds() const;

    // Reloads the children of a task (the "Retry" of a failed status row); the same as expanding.
    void reloadChildren(const QString& taskId);
    // Shows or hides a document satellite's children.
    void toggleDocument(const QString& documentId);

Q_SIGNALS:
    void openTaskRequested(const QString& taskId);
    void createTaskRequested();
    void restoreTaskRequested(const QString& taskId);
    void openRoomRequested(const QString& roomId);
    void openDocumentRequested(const QString& documentId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Task rows dragged over and dropped on the list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    friend struct Impl;
    TasksListViewInputs _inputs;
    std::unique_ptr<Impl> _d;
};

} // namespace tolvik
