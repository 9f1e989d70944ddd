#include "screens/tasks/tasks_trash_view.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_list_view.h"
#include "utils/async/spawn.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/skeleton.h"

#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kTrashPath = QStringLiteral("/tasks/trash");
const QString kTasksPath = QStringLiteral("/tasks");
constexpr int kSkeletonRows = 6;

// What the view draws from the store: by identity for the list, so other changes cost nothing.
struct TrashFacts
{
    QList<Task> trashed;
    bool loading = false;
    std::optional<QString> error;
    bool operator==(const TrashFacts& other) const
    {
        return trashed.isSharedWith(other.trashed) && trashed.size() == other.trashed.size()
               && loading == other.loading && error == other.error;
    }
};

} // namespace

TaskTrashRows taskTrashRows(const QList<Task>& trashed)
{
    TaskTrashRows rows;
    for (const Task& task : trashed)
        rows.ids.insert(task->id);
    for (const Task& task : trashed) {
        bool underTrashed = false;
        QSet<QString> placed;
        for (const QString& parentId : task->parentLinkIds) {
            if (parentId == task->id || !rows.ids.contains(parentId) || placed.contains(parentId))
                continue;
            placed.insert(parentId);
            rows.children[parentId].append(task);
            underTrashed = true;
        }
        if (!underTrashed)
            rows.topLevel.append(task);
    }
    return rows;
}

TasksTrashView::TasksTrashView(StateContainer& state, TaskNavigate navigate, QWidget* parent)
    : QWidget(parent), _state(&state), _navigate(std::move(navigate)), _readError(new TaskListReadError),
      _stack(new QStackedLayout), _skeleton(new TaskListSkeleton(kSkeletonRows)), _blank(new QWidget)
{
    setObjectName(QStringLiteral("tasksTrashView"));
    auto* back = new AppIconButton(kBackGlyph, QStringLiteral("Back to tasks"));
    back->setAccessibleName(QStringLiteral("Back to tasks"));
    connect(back, &AppInteraction::tapped, this, [this] { goTo(kTasksPath); });

    TaskLensHeaderConfig config;
    config.path = kTrashPath;
    config.title = QStringLiteral("Trash");
    config.subtitle = QStringLiteral("Restore deleted tasks");
    config.backButton = back;
    config.navigate = [this](const QString& location) { goTo(location); };
    _header = new TaskLensHeader(state, std::move(config));

    TasksListViewInputs inputs;
    inputs.variant = TaskListVariant::trashed;
    inputs.offersRestore = true;
    _list = new TasksListView(state, inputs);
    connect(_list, &TasksListView::restoreTaskRequested, this,
            [this](const QString& id) { spawn(restore(id), "restore a task from the trash"); });
    connect(_readError, &TaskListReadError::retryRequested, this, [this] { spawn(read(), "read the trash again"); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    column->addWidget(_readError);
    column->addLayout(_stack, 1);
    _stack->addWidget(_skeleton);
    _stack->addWidget(_list);
    _stack->addWidget(_blank);

    listen(select(state.read(taskProvider),
                  [](const TaskState& s) { return TrashFacts{s.trashedTasks, s.isTrashLoading, s.trashReadError}; }),
           this, [this](const TrashFacts&) { refresh(); });
    refresh();
}

TasksTrashView::~TasksTrashView() = default;

bool TasksTrashView::showsSkeleton() const
{
    return _stack->currentWidget() == _skeleton;
}

bool TasksTrashView::showsList() const
{
    return _stack->currentWidget() == _list;
}

void TasksTrashView::refresh()
{
    if (!_state)
        return;
    const TaskState& store = _state->read(taskProvider).state();
    _readError->setReadError(store.trashReadError);
    const TaskTrashRows rows = taskTrashRows(store.trashedTasks);
    // Until a read has answered, an empty list is not known to be an empty trash.
    if ((store.isTrashLoading || !_readAnswered) && rows.topLevel.isEmpty()) {
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    if (store.trashReadError && rows.topLevel.isEmpty()) {
        // A failed read is not an empty trash: the error line above says so, with "Retry".
        _stack->setCurrentWidget(_blank);
        return;
    }
    TasksListViewInputs inputs = _list->inputs();
    inputs.tasks = rows.topLevel;
    inputs.trashChildren = rows.children;
    _list->setInputs(std::move(inputs));
    _stack->setCurrentWidget(_list);
}

void TasksTrashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_readQueued)
        return;
    _readQueued = true;
    // After the first frame, and only while still shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                spawn(read(), "read the trash");
            else
                _readQueued = false;
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> TasksTrashView::read()
{
    if (!_state)
        co_return;
    QPointer<TasksTrashView> self(this);
    QPointer<TaskListReadError> line(_readError);
    QCoro::Task<void> loading = _state->read(taskProvider).trash().loadTrashedTasks();
    co_await std::move(loading);
    if (line)
        line->retryFinished();
    if (self) {
        self->_readAnswered = true;
        self->refresh();
    }
}

QCoro::Task<bool> TasksTrashView::restore(QString taskId)
{
    if (!_state)
        co_return false;
    QPointer<TasksTrashView> self(this);
    QCoro::Task<bool> restoring = _state->read(taskProvider).trash().restoreTask(std::move(taskId));
    const bool restored = co_await std::move(restoring);
    if (restored && self && self->isVisible())
        self->goTo(kTasksPath);
    co_return restored;
}

void TasksTrashView::goTo(const QString& location)
{
    TaskNavigate go = _navigate ? _navigate : routerNavigateFrom(this);
    if (go)
        go(location);
}

} // namespace tolvik

#include "moc_tasks_trash_view.cpp"
