#include "galleries/tasks/tasks_shell_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "core/routing/app_redirect.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "screens/shell/window_router.h"
#include "screens/tasks/tasks_shell.h"
#include "services/account/account_cleanup.h"
#include "widgets/common/overlay_host.h"
#include "widgets/routing/router_view.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Task tasksShellGalleryTask(int n, const QString& prefix = QStringLiteral("task"))
{
    static const QStringList titles{
        QStringLiteral("Draft the launch announcement"), QStringLiteral("Review the onboarding flow"),
        QStringLiteral("Fix the login redirect"),       QStringLiteral("Plan the roadmap workshop"),
        QStringLiteral("Migrate billing"),              QStringLiteral("Write release notes"),
        QStringLiteral("Interview design candidates"),  QStringLiteral("Clean up feature flags"),
        QStringLiteral("Update the pricing page"),      QStringLiteral("Benchmark the search index"),
        QStringLiteral("Prepare the board deck"),       QStringLiteral("Triage support tickets"),
    };
    static const QStringList people{QStringLiteral("Ada Lovelace"), QStringLiteral("Grace Hopper"),
                                    QStringLiteral("Alan Turing")};
    TaskData task;
    task.id = QStringLiteral("%1-%2").arg(prefix).arg(n, 3, 10, QLatin1Char('0'));
    task.title = titles[n % titles.size()] + (n >= titles.size() ? QStringLiteral(" (%1)").arg(n / titles.size() + 1)
                                                                 : QString());
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(-3600000LL * (n + 1));
    task.updatedAt = task.createdAt;
    task.status = TaskStatus(n % 6);
    task.priority = TaskPriority((n * 3) % 5);
    task.position = double(n);
    task.canEdit = true;
    if (n % 2 == 0) {
        TaskAssignment a;
        a.actorId = QStringLiteral("user-%1").arg(n % 3);
        a.userName = people[n % 3];
        task.questTeam = {a};
    }
    return Task(std::move(task));
}

// The rooms of the task the navigator look opens: its own room and a thread of it.
QList<ChatRoom> tasksShellGalleryRooms()
{
    const QString taskId = tasksShellGalleryTask(6)->id;
    ChatRoom room;
    room.id = QStringLiteral("room-design");
    room.name = QStringLiteral("Design hiring");
    room.taskId = taskId;
    room.unreadCount = 2;
    ChatRoom thread;
    thread.id = QStringLiteral("room-design-shortlist");
    thread.name = QStringLiteral("Shortlist for Friday");
    thread.taskId = taskId;
    thread.parentRoomId = room.id;
    return {room, thread};
}

std::vector<ProviderOverride> tasksShellGalleryOverrides(QList<ChatRoom> rooms)
{
    std::vector<ProviderOverride> overrides;
    if (!rooms.isEmpty())
        overrides.push_back(chatRoomsProvider.overrideWithValue(ChatRoomList(rooms)));
    return overrides;
}

} // namespace

struct TasksShellGallery::Fixture : TaskGalleryStore
{
    explicit Fixture(QList<ChatRoom> rooms) : TaskGalleryStore(tasksShellGalleryOverrides(std::move(rooms))) {}
};

TasksShellGallery::TasksShellGallery(TasksShellGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>(look == TasksShellGalleryLook::navigator
                                                              ? tasksShellGalleryRooms()
                                                              : QList<ChatRoom>{}))
{
    setObjectName(QStringLiteral("tasks-shell-gallery"));
    StateContainer& state = *_fixture->scope;
    TaskNotifier& store = state.read(taskProvider);
    QList<Task> tasks;
    for (int n = 0; n < 200; ++n)
        tasks.append(tasksShellGalleryTask(n));
    Task withChildren = tasks[0];
    withChildren.edit().subtaskCount = 3;
    withChildren.edit().subtaskDoneCount = 1;
    tasks[0] = withChildren;
    store.put(tasks);
    store.setSubtasks(withChildren->id, {tasksShellGalleryTask(201, QStringLiteral("sub")),
                                         tasksShellGalleryTask(202, QStringLiteral("sub")),
                                         tasksShellGalleryTask(204, QStringLiteral("sub"))});
    store.view().toggleTaskExpanded(withChildren->id);
    if (look == TasksShellGalleryLook::navigator) {
        // The opened task holds its subtasks, so the navigator reads nothing when it follows it.
        Task opened = tasks[6];
        opened.edit().subtaskCount = 2;
        opened.edit().subtaskDoneCount = 1;
        store.put({opened});
        store.setSubtasks(opened->id, {tasksShellGalleryTask(205, QStringLiteral("sub")),
                                       tasksShellGalleryTask(206, QStringLiteral("sub"))});
    }
    store.view().setAssigneeMode(TaskAssigneeFilter::all);
    if (look == TasksShellGalleryLook::selection) {
        TaskSelectionNotifier& selection = state.read(taskSelectionProvider);
        selection.setActive(true);
        selection.toggle(tasks[0]->id);
        selection.toggle(tasks[12]->id);
    }
    if (look == TasksShellGalleryLook::task || look == TasksShellGalleryLook::navigator)
        store.view().setViewMode(TaskViewMode::tabs);
    if (look == TasksShellGalleryLook::filters || look == TasksShellGalleryLook::filtersSheet) {
        store.view().setStatusFilter(TaskStatus::inProgress);
        store.view().setSubgroupBy(TaskGroupBy::priority);
    }
    if (look == TasksShellGalleryLook::filters)
        store.view().setFiltersOpen(true);
    if (look == TasksShellGalleryLook::filtersSheet)
        store.view().setFiltersSheetOpen(true);

    const bool narrow = look == TasksShellGalleryLook::narrow || look == TasksShellGalleryLook::filtersSheet;
    resize(narrow ? 390 : 1280, 800);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    RouterSources sources;
    sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
    sources.lastActiveFeature = [] { return std::optional<QString>(QStringLiteral("tasks")); };
    _router = makeWindowRouter(std::move(sources), &state, this);
    column->addWidget(_router);
    // The fixture store has no backend to read from.
    TasksShellParts parts = tasksShellParts();
    parts.readTasks = {};
    installTasksShell(*_router, state, std::move(parts));
    // The filters sheet is a panel route: it needs the window's overlay layers.
    if (look == TasksShellGalleryLook::filtersSheet)
        new OverlayHost(this);
    switch (look) {
    case TasksShellGalleryLook::task:
    case TasksShellGalleryLook::navigator:
        _location = QStringLiteral("/tasks/") + tasks[6]->id;
        break;
    case TasksShellGalleryLook::trash:
        _location = QStringLiteral("/tasks/trash");
        break;
    default:
        _location = QStringLiteral("/tasks");
    }
}

TasksShellGallery::~TasksShellGallery()
{
    delete _router;
}

void TasksShellGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // At its size, so the workspace lays out for the window it is in.
    if (_router->currentLocation() != _location)
        _router->go(_location);
}

} // namespace tolvik
