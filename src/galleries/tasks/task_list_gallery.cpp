#include "galleries/tasks/task_list_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "screens/tasks/tasks_list_view.h"
#include "services/account/account_cleanup.h"

#include "widgets/common/keyed_list.h"
#include "widgets/tasks/row/task_drag.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QStringList& taskListGalleryTitles()
{
    static const QStringList titles{
        QStringLiteral("Draft the launch announcement"), QStringLiteral("Review the onboarding flow"),
        QStringLiteral("Fix the login redirect on Safari"), QStringLiteral("Plan the Q3 roadmap workshop"),
        QStringLiteral("Migrate billing to the new provider"), QStringLiteral("Write release notes for 2.4"),
        QStringLiteral("Interview candidates for design"), QStringLiteral("Clean up stale feature flags"),
        QStringLiteral("Update the pricing page copy"), QStringLiteral("Benchmark the search index"),
        QStringLiteral("Prepare the board meeting deck"), QStringLiteral("Triage incoming support tickets"),
        QStringLiteral("Audit the access permissions"), QStringLiteral("Refresh the brand illustrations"),
    };
    return titles;
}

Task taskListGalleryTask(int n, const QString& prefix = QStringLiteral("task"))
{
    static const QStringList people{QStringLiteral("Ada Lovelace"), QStringLiteral("Grace Hopper"),
                                    QStringLiteral("Alan Turing"), QStringLiteral("Katherine Johnson")};
    TaskData task;
    task.id = QStringLiteral("%1-%2").arg(prefix).arg(n, 3, 10, QLatin1Char('0'));
    const QStringList& titles = taskListGalleryTitles();
    task.title = titles[n % titles.size()] + (n >= titles.size() ? QStringLiteral(" (%1)").arg(n / titles.size() + 1) : QString());
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(1000LL * (-3600 * (n + 1)));
    task.updatedAt = task.createdAt;
    task.status = TaskStatus(n % 6);
    task.priority = TaskPriority((n * 3) % 5);
    task.position = double(n);
    task.canEdit = true;
    if (n % 3 == 0)
        task.dueDate = kTaskGalleryNow.plusMillis(1000LL * (86400 * ((n % 9) - 2)));
    if (n % 2 == 0) {
        TaskAssignment a;
        a.actorId = QStringLiteral("user-%1").arg(n % 4);
        a.userName = people[n % 4];
        task.questTeam = {a};
    }
    return Task(std::move(task));
}

} // namespace

struct TaskListGallery::Fixture : TaskGalleryStore
{
    explicit Fixture(QList<ChatRoom> rooms)
        : TaskGalleryStore({chatRoomsProvider.overrideWithValue(ChatRoomList(rooms))},
                           TaskGalleryStoreOptions{.rulesKnowUser = true})
    {
    }
};

TaskListGallery::TaskListGallery(TaskListGalleryLook look, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-list-gallery"));
    QList<Task> tasks;
    for (int n = 0; n < 200; ++n)
        tasks.append(taskListGalleryTask(n));

    // The first backlog task has a conversation of its own.
    ChatRoom room;
    room.id = QStringLiteral("room-1");
    room.name = QStringLiteral("Launch war room");
    room.taskId = tasks[0]->id;
    room.createdAt = kTaskGalleryNow.plusMillis(1000LL * (-7200));
    _fixture = std::make_unique<Fixture>(QList<ChatRoom>{room});
    TaskNotifier& store = _fixture->store();

    TasksListViewInputs inputs;
    if (look == TaskListGalleryLook::trash) {
        QList<Task> trashed;
        for (int n = 0; n < 12; ++n) {
            Task t = taskListGalleryTask(n, QStringLiteral("gone"));
            t.edit().deletedAt = kTaskGalleryNow.plusMillis(1000LL * (-600 * (n + 1)));
            trashed.append(t);
        }
        Task parentTask = trashed[0];
        parentTask.edit().subtaskCount = 2;
        trashed[0] = parentTask;
        inputs.trashChildren.insert(parentTask->id, {taskListGalleryTask(40, QStringLiteral("gone-sub")),
                                                     taskListGalleryTask(41, QStringLiteral("gone-sub"))});
        store.view().toggleTaskExpanded(parentTask->id);
        inputs.tasks = trashed;
        inputs.variant = TaskListVariant::trashed;
        inputs.offersRestore = true;
    } else {
        // Two backlog tasks open: one with loaded subtasks and its room, one whose subtasks are not read yet.
        Task withChildren = tasks[0];
        withChildren.edit().subtaskCount = 3;
        withChildren.edit().subtaskDoneCount = 1;
        tasks[0] = withChildren;
        Task notLoaded = tasks[6];
        notLoaded.edit().subtaskCount = 2;
        tasks[6] = notLoaded;
        store.put(tasks);
        store.setSubtasks(withChildren->id, {taskListGalleryTask(201, QStringLiteral("sub")),
                                             taskListGalleryTask(202, QStringLiteral("sub")),
                                             taskListGalleryTask(204, QStringLiteral("sub"))});
        store.view().toggleTaskExpanded(withChildren->id);
        store.view().toggleTaskExpanded(notLoaded->id);
        inputs.tasks = tasks;
        inputs.activeTaskId = tasks[12]->id;
        if (look == TaskListGalleryLook::selection) {
            TaskSelectionNotifier& selection = _fixture->scope->read(taskSelectionProvider);
            selection.setActive(true);
            selection.toggle(tasks[0]->id);
            selection.toggle(tasks[12]->id);
        }
    }

    resize(look == TaskListGalleryLook::narrow ? 390 : 1280, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new TasksListView(*_fixture->scope, std::move(inputs), this);
    layout->addWidget(_view);
    if (look == TaskListGalleryLook::dragging) {
        // Once the rows are laid out: a backlog row held over the top edge of a later one.
        QPointer<TasksListView> view(_view);
        const auto holdOverEdge = [view] {
            const QString from = QStringLiteral("backlog//task-012");
            if (!view || (!view->rowDragUnderWay() && !view->beginRowDrag(from)))
                return;
            QWidget* viewport = view->list()->viewport();
            QWidget* cell = view->list()->rowForKey(QStringLiteral("row:backlog//task-024"));
            if (!cell || !cell->isVisible())
                return;
            QMimeData data;
            data.setData(QString::fromLatin1(kTaskDragMimeType), QByteArrayLiteral("task-012"));
            data.setData(QStringLiteral("application/x-tolvik-task-row"), from.toUtf8());
            QDragEnterEvent enter(cell->mapTo(viewport, QPoint(240, 2)), Qt::MoveAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(cell->mapTo(viewport, QPoint(240, 2)), Qt::MoveAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
        };
        // Again on the next turn: the rows are laid out by then.
        QTimer::singleShot(0, _view, [view, holdOverEdge] {
            holdOverEdge();
            if (view)
                QTimer::singleShot(0, view, holdOverEdge);
        });
    }
}

TaskListGallery::~TaskListGallery()
{
    delete _view;
}

} // namespace tolvik
