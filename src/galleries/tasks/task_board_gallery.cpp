#include "galleries/tasks/task_board_gallery.h"

#include "galleries/tasks/task_gallery_store.h"

#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "screens/tasks/task_kanban_view.h"
#include "screens/tasks/tasks_trash_view.h"
#include "services/account/account_cleanup.h"
#include "widgets/tasks/board/task_card.h"

#include "widgets/common/keyed_list.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Task taskBoardGalleryTask(int n)
{
    static const QStringList titles{
        QStringLiteral("Draft the launch announcement"), QStringLiteral("Review the onboarding flow"),
        QStringLiteral("Fix the login redirect on Safari"), QStringLiteral("Plan the Q3 roadmap workshop"),
        QStringLiteral("Migrate billing to the new provider"), QStringLiteral("Write release notes for 2.4"),
        QStringLiteral("Interview candidates for design"), QStringLiteral("Clean up stale feature flags"),
        QStringLiteral("Update the pricing page copy"), QStringLiteral("Benchmark the search index"),
        QStringLiteral("Prepare the board meeting deck"), QStringLiteral("Triage incoming support tickets"),
    };
    static const QStringList descriptions{
        QStringLiteral("# Context\n\nSee [the brief](https://x) and ![shot](p.png) `v2` notes."),
        QString(),
        QStringLiteral("Users on **Safari 17** bounce back to the sign-in page."),
        QStringLiteral("![diagram](d.png)"),
    };
    TaskData task;
    task.id = QStringLiteral("board-%1").arg(n, 3, 10, QLatin1Char('0'));
    task.title = titles[n % titles.size()];
    task.description = descriptions[n % descriptions.size()];
    task.createdBy = kTaskGalleryUser;
    task.createdAt = kTaskGalleryNow.plusMillis(1000LL * (-3600 * (n + 1)));
    task.updatedAt = task.createdAt;
    task.status = TaskStatus(n % 6);
    task.priority = TaskPriority((n * 3) % 5);
    task.position = double(n);
    task.canEdit = true;
    if (n % 3 == 0)
        task.dueDate = kTaskGalleryNow.plusMillis(1000LL * (86400 * ((n % 9) - 4)));
    if (n % 4 == 1)
        task.parentLinks = {TaskParentLink{QStringLiteral("p"), QStringLiteral("Spring launch")}};
    if (n % 5 == 2) {
        task.subtaskCount = 5;
        task.subtaskDoneCount = 2;
    }
    if (n % 7 == 3)
        task.isBlocked = true;
    if (n % 2 == 0) {
        TaskAssignment a;
        a.actorId = QStringLiteral("user-%1").arg(n % 4);
        task.questTeam = {a};
    }
    return Task(std::move(task));
}

} // namespace

struct TaskBoardGallery::Fixture : TaskGalleryStore
{
    Fixture() : TaskGalleryStore({}, TaskGalleryStoreOptions{.rulesKnowUser = true, .runTimersAtOnce = true}) {}
};

TaskBoardGallery::TaskBoardGallery(TaskBoardGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("task-board-gallery"));
    resize(1280, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TaskNotifier& store = _fixture->store();
    QList<Task> tasks;
    for (int n = 0; n < 40; ++n)
        tasks.append(taskBoardGalleryTask(n));

    if (look == TaskBoardGalleryLook::cards) {
        auto* grid = new QWidget(this);
        auto* cells = new QGridLayout(grid);
        cells->setContentsMargins(24, 24, 24, 24);
        cells->setSpacing(12);
        for (int i = 0; i < 8; ++i) {
            TaskCardInputs inputs;
            inputs.task = tasks[i];
            inputs.selected = i == 2;
            inputs.statusInMeta = i >= 4;
            inputs.clock = &_fixture->clock;
            auto* card = new TaskCard(inputs, grid);
            card->setFixedWidth(300);
            card->setFixedHeight(card->heightForWidth(300));
            cells->addWidget(card, i % 4, i / 4, Qt::AlignTop);
        }
        // What follows the pointer in a drag: the lifted copy of a card.
        auto* lifted = new QLabel(grid);
        lifted->setPixmap(task_kanban::dragImage(tasks[1], &_fixture->clock).pixmap);
        cells->addWidget(lifted, 0, 2, Qt::AlignTop | Qt::AlignLeft);
        cells->setRowStretch(4, 1);
        cells->setColumnStretch(3, 1);
        layout->addWidget(grid);
        _view = grid;
        return;
    }
    if (look == TaskBoardGalleryLook::trash) {
        _view = new TasksTrashView(*_fixture->scope, [](const QString&) {}, this);
        layout->addWidget(_view);
        return;
    }
    store.view().setAssigneeMode(TaskAssigneeFilter::all);
    store.put(tasks);
    store.view().setGroupBy(look == TaskBoardGalleryLook::priority ? TaskGroupBy::priority : TaskGroupBy::status);
    auto* board =
        new TasksKanbanView(*_fixture->scope, {tasks[5]->id, false}, this, &_fixture->scheduler, &_fixture->clock);
    if (look == TaskBoardGalleryLook::status) {
        board->dragEnter(QStringLiteral("in_progress"));
        // The card being dragged stays in place, faint.
        QPointer<TasksKanbanView> shown(board);
        const QString dragged = tasks[1]->id;
        QTimer::singleShot(0, board, [shown, dragged] {
            if (!shown)
                return;
            for (const QString& key : shown->columnKeys())
                if (KeyedList* list = shown->columnList(key))
                    if (auto* entry = qobject_cast<TaskKanbanCardEntry*>(list->rowForKey(dragged)))
                        entry->setDragging(true);
        });
    }
    layout->addWidget(board);
    _view = board;
}

TaskBoardGallery::~TaskBoardGallery()
{
    delete _view;
}

} // namespace tolvik
