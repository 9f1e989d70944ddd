#include "screens/tasks/tasks_surface.h"

#include "core/links/internal_links.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/create_task_and_open.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/list/task_view_providers.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_list_read_error_binding.h"
#include "utils/async/spawn.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/ui/motion/skeleton.h"

#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// What the surface decides from the store: both only change with a first load or a search.
struct TasksSurfaceStoreFacts
{
    bool loadingEmpty = false;
    bool searching = false;
    bool operator==(const TasksSurfaceStoreFacts&) const = default;
};

TaskSurfaceViewKind surfaceKindFor(TaskViewMode mode)
{
    switch (mode) {
    case TaskViewMode::kanban: return TaskSurfaceViewKind::kanban;
    case TaskViewMode::graph: return TaskSurfaceViewKind::graph;
    case TaskViewMode::list:
    case TaskViewMode::tabs: break;
    }
    return TaskSurfaceViewKind::list;
}

// Lists compare by identity: the filtered list is made anew whenever its content changes.
bool sameSurfaceViewInputs(const TaskSurfaceViewInputs& a, const TaskSurfaceViewInputs& b)
{
    return a.kind == b.kind && a.lens == b.lens && a.tasks.isSharedWith(b.tasks) && a.tasks.size() == b.tasks.size()
           && a.selectedTaskId == b.selectedTaskId && a.searching == b.searching && a.emptyTitle == b.emptyTitle
           && a.emptyMessage == b.emptyMessage && a.createLabel == b.createLabel;
}

} // namespace

TasksSurface::TasksSurface(StateContainer& state, TasksSurfaceInputs inputs, TaskSurfaceViewFactory views,
                           TaskNavigate navigate, QWidget* parent)
    : QWidget(parent), _state(&state), _inputs(std::move(inputs)), _views(std::move(views)),
      _navigate(std::move(navigate)), _pills(new TaskLensPills(state)), _readError(new TaskListReadError),
      _stack(new QStackedLayout), _skeleton(new TaskListSkeleton(kSkeletonRows))
{
    setObjectName(QStringLiteral("tasks-surface"));
    if (!_navigate)
        _navigate = routerNavigateFrom(this);
    new TaskListReadErrorBinding(state, *_readError);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_pills);
    column->addWidget(_readError);
    column->addLayout(_stack, 1);
    _skeleton->setObjectName(QStringLiteral("tasks-surface-skeleton"));
    _stack->addWidget(_skeleton);

    const auto again = [this](const auto&) { rebuild(); };
    listen(select(state.read(taskProvider),
                  [](const TaskState& s) {
                      return TasksSurfaceStoreFacts{s.isLoading && s.tasks.isEmpty(),
                                                    !s.filters.search.trimmed().isEmpty()};
                  }),
           this, again);
    listen(state.read(taskViewModeProvider), this, again);
    listen(state.read(filteredTasksProvider), this, again);
    rebuild();
}

TasksSurface::~TasksSurface() = default;

void TasksSurface::setInputs(TasksSurfaceInputs inputs)
{
    if (inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

bool TasksSurface::showsSkeleton() const
{
    return _stack->currentWidget() == _skeleton;
}

QWidget* TasksSurface::view() const
{
    return showsSkeleton() ? nullptr : _view.widget;
}

std::optional<TaskSurfaceViewKind> TasksSurface::shownKind() const
{
    return showsSkeleton() ? std::nullopt : _madeKind;
}

void TasksSurface::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const TaskState& store = state.read(taskProvider).state();
    const TaskViewMode mode = state.read(taskViewModeProvider).state();
    const TaskLensConfig& config = lensConfig(_inputs.lens);

    // The board location is watched only in kanban mode, so it lives while something needs it.
    if (mode == TaskViewMode::kanban) {
        if (!_boardWatch)
            _boardWatch = listen(state.read(taskBoardLocationProvider), this,
                                 [this](const std::optional<QString>&) { rebuild(); });
    } else if (_boardWatch) {
        disconnect(_boardWatch);
        _boardWatch = {};
    }
    const std::optional<QString> board =
        mode == TaskViewMode::kanban ? state.read(taskBoardLocationProvider).state() : std::nullopt;
    _pendingBoard = board;
    if (!board)
        _movedToBoard.reset();
    else if (board != _movedToBoard)
        scheduleBoardMove();

    TaskSurfaceViewInputs inputs;
    inputs.kind = surfaceKindFor(mode);
    inputs.lens = _inputs.lens;
    inputs.tasks = state.read(filteredTasksProvider).state();
    inputs.selectedTaskId = _inputs.selectedTaskId;
    inputs.searching = !store.filters.search.trimmed().isEmpty();
    inputs.emptyTitle = config.emptyTitle;
    inputs.emptyMessage = config.emptyMessage;
    inputs.createLabel = config.newItemLabel;

    const bool loadingEmpty = store.isLoading && store.tasks.isEmpty();
    if (loadingEmpty || board) {
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    showView(inputs);
}

void TasksSurface::showView(const TaskSurfaceViewInputs& inputs)
{
    if (_view.widget && _viewKind == inputs.kind) {
        if (!sameSurfaceViewInputs(inputs, _viewInputs)) {
            _viewInputs = inputs;
            TaskSurfaceViewInputs given = inputs;
            given.kind = *_madeKind;
            if (_view.update)
                _view.update(given);
        }
        _stack->setCurrentWidget(_view.widget);
        return;
    }
    if (_view.widget) {
        _stack->removeWidget(_view.widget);
        delete _view.widget;
        _view = {};
    }
    _viewInputs = inputs;
    TaskSurfaceViewActions actions;
    actions.openTask = [guard = QPointer<TasksSurface>(this)](const QString& taskId) {
        if (guard)
            guard->openTask(taskId);
    };
    actions.createTask = [guard = QPointer<TasksSurface>(this)] {
        if (guard)
            guard->createTask();
    };
    TaskSurfaceView made = _views ? _views(*_state, inputs, actions) : TaskSurfaceView{};
    TaskSurfaceViewKind madeKind = inputs.kind;
    if (!made.widget && inputs.kind != TaskSurfaceViewKind::list) {
        // A view that is not built in: the list stands in for it (and is given the list's kind).
        TaskSurfaceViewInputs listInputs = inputs;
        listInputs.kind = TaskSurfaceViewKind::list;
        made = _views ? _views(*_state, listInputs, actions) : TaskSurfaceView{};
        madeKind = TaskSurfaceViewKind::list;
    }
    if (!made.widget) {
        _viewKind.reset();
        _madeKind.reset();
        _stack->setCurrentWidget(_skeleton);
        return;
    }
    _view = std::move(made);
    _viewKind = inputs.kind;
    _madeKind = madeKind;
    _stack->addWidget(_view.widget);
    _stack->setCurrentWidget(_view.widget);
}

void TasksSurface::scheduleBoardMove()
{
    if (_boardMoveQueued)
        return;
    _boardMoveQueued = true;
    // After the frame, and only while the surface is still shown and still waits for that board.
    QMetaObject::invokeMethod(
        this,
        [this] {
            _boardMoveQueued = false;
            if (!_pendingBoard || _pendingBoard == _movedToBoard || !isVisible() || !_navigate)
                return;
            // Once per board: the move normally replaces this surface, and a surface that stays
            // must not keep pushing the same location.
            _movedToBoard = _pendingBoard;
            const QString location = *_pendingBoard;
            const TaskNavigate navigate = _navigate;
            navigate(location);
        },
        Qt::QueuedConnection);
}

void TasksSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_pendingBoard && _pendingBoard != _movedToBoard)
        scheduleBoardMove();
}

void TasksSurface::openTask(const QString& taskId)
{
    if (_navigate)
        _navigate(taskRoute(taskId));
}

void TasksSurface::createTask()
{
    if (!_state)
        return;
    CreateTaskAndOpenOptions options;
    options.lens = _inputs.lens;
    spawn(createTaskAndOpen(TaskOpenView{this, _navigate}, *_state, options), "create a task from the surface");
}

} // namespace tolvik

#include "moc_tasks_surface.cpp"
