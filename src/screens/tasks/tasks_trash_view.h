#pragma once

#include "models/tasks/records/task.h"
#include "screens/tasks/task_lens_navigation.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace tolvik {

class StateContainer;
class TaskLensHeader;
class TaskListReadError;
class TaskListSkeleton;
class TasksListView;

// The trash as rows: trashed subtrees unfold under their trashed parents.
struct TaskTrashRows
{
    QSet<QString> ids;
    // Trashed tasks none of whose parents is trashed, in the store's order.
    QList<Task> topLevel;
    // Trashed tasks under each trashed parent they name (a task may sit under several).
    QHash<QString, QList<Task>> children;
};

TaskTrashRows taskTrashRows(const QList<Task>& trashed);

// "/tasks/trash": the lens header ("Trash", "Restore deleted tasks", "Back to tasks"), the
// trash read-error line with "Retry", and the trashed task list whose rows restore one at a
// time. The trash is read once the view has shown; a failed read never passes for an empty trash.
class TasksTrashView : public QWidget
{
    Q_OBJECT

public:
    static constexpr char32_t kBackGlyph = 0xE048;

    // `navigate` none: the router above.
    explicit TasksTrashView(StateContainer& state, TaskNavigate navigate = {}, QWidget* parent = nullptr);
    ~TasksTrashView() override;

    TaskLensHeader* header() const { return _header; }
    TaskListReadError* readError() const { return _readError; }
    TasksListView* list() const { return _list; }
    bool showsSkeleton() const;
    bool showsList() const;

    // Restores a task; on success, while shown, goes back to "/tasks". Answers whether it was restored.
    QCoro::Task<bool> restore(QString taskId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void goTo(const QString& location);
    QCoro::Task<void> read();

    QPointer<StateContainer> _state;
    TaskNavigate _navigate;
    TaskLensHeader* _header;
    TaskListReadError* _readError;
    QStackedLayout* _stack;
    TaskListSkeleton* _skeleton;
    TasksListView* _list;
    QWidget* _blank;
    bool _readQueued = false;
    bool _readAnswered = false;
};

} // namespace tolvik
