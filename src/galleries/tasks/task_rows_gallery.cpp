#include "galleries/tasks/task_rows_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_inline_title.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr qint64 kTaskRowsGalleryDay = 24LL * 3600 * 1000;

TaskAssignment taskRowsGalleryAssignee(const QString& id, const QString& name, bool agent = false)
{
    TaskAssignment a;
    a.id = QStringLiteral("as-") + id;
    a.taskId = QStringLiteral("gallery");
    a.actorId = id;
    a.userName = name;
    if (agent)
        a.actorKind = QStringLiteral("agent");
    return a;
}

Task taskRowsGalleryTask(const QString& id, const QString& title, TaskStatus status, TaskPriority priority)
{
    TaskData data;
    data.id = id;
    data.title = title;
    data.status = status;
    data.priority = priority;
    return Task(std::move(data));
}

} // namespace

TaskRowsGallery::TaskRowsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-rows-gallery"));
    resize(1180, 900);
    auto kit = std::make_shared<TaskRowKit>();
    // A fixed day, so that the pictures do not change with the date: 2026-03-10 12:00 UTC.
    const Instant now = Instant::fromSeconds(1773144000);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 24);
    column->setSpacing(0);

    auto add = [&](const QString& caption, TaskRowInputs in) {
        if (!caption.isEmpty()) {
            auto* header = new AppSectionHeader(caption);
            header->setContentsMargins(16, 8, 16, 0);
            column->addWidget(header);
        }
        in.windowWidth = width();
        in.now = now;
        auto* row = new TaskRow(kit, std::move(in));
        column->addWidget(row);
        return row;
    };
    const QList<TaskRowMenuItem> menu{{TaskRowMenuAction::open, QStringLiteral("Open")}};

    TaskRowInputs active;
    active.task = taskRowsGalleryTask(QStringLiteral("g1"), QStringLiteral("Prepare the quarterly report"),
                                      TaskStatus::inProgress, TaskPriority::high);
    active.task.edit().dueDate = now.plusMillis(kTaskRowsGalleryDay);
    active.task.edit().cycleId = QStringLiteral("c3");
    active.task.edit().questTeam = {taskRowsGalleryAssignee(QStringLiteral("u1"), QStringLiteral("Ann Lee")),
                                    taskRowsGalleryAssignee(QStringLiteral("a1"), QStringLiteral("Wendo"), true)};
    active.cycleLabel = QStringLiteral("Cycle 3");
    active.isActive = true;
    active.canChangeStatus = true;
    active.menu = menu;
    add(QStringLiteral("Active, with cycle, due tomorrow, two assignees"), active);

    TaskRowInputs selected = active;
    selected.task = taskRowsGalleryTask(QStringLiteral("g2"), QStringLiteral("Review the onboarding flow"),
                                        TaskStatus::todo, TaskPriority::medium);
    selected.isActive = false;
    selected.showCheckbox = true;
    selected.isSelected = true;
    add(QStringLiteral("Selection mode: selected, then not"), selected);
    selected.task = taskRowsGalleryTask(QStringLiteral("g3"), QStringLiteral("Draft the release notes"),
                                        TaskStatus::backlog, TaskPriority::low);
    selected.isSelected = false;
    add(QString(), selected);

    TaskRowInputs muted;
    muted.task = taskRowsGalleryTask(QStringLiteral("g4"), QStringLiteral("Grow revenue (context only)"),
                                     TaskStatus::todo, TaskPriority::none);
    muted.isMuted = true;
    muted.hasChildren = true;
    muted.isExpanded = true;
    muted.task.edit().subtaskCount = 3;
    muted.task.edit().subtaskDoneCount = 1;
    add(QStringLiteral("Muted parent, expanded, with its children"), muted);
    for (int i = 0; i < 2; ++i) {
        TaskRowInputs child;
        child.task = taskRowsGalleryTask(QStringLiteral("g4-%1").arg(i),
                                         i == 0 ? QStringLiteral("Call the three biggest customers")
                                                : QStringLiteral("Price the new plan"),
                                         i == 0 ? TaskStatus::done : TaskStatus::testing, TaskPriority::urgent);
        child.depth = 1;
        child.canChangeStatus = true;
        child.task.edit().questTeam = {taskRowsGalleryAssignee(QStringLiteral("u2"), QStringLiteral("Bo Chen"))};
        add(QString(), child);
    }

    TaskRowInputs dragging = active;
    dragging.task = taskRowsGalleryTask(QStringLiteral("g5"), QStringLiteral("Being dragged"), TaskStatus::todo,
                                        TaskPriority::medium);
    dragging.isActive = false;
    dragging.isDragging = true;
    add(QStringLiteral("Dragged, then moving to another group"), dragging);
    TaskRowInputs moving = dragging;
    moving.task = taskRowsGalleryTask(QStringLiteral("g6"), QStringLiteral("Moving to Done"), TaskStatus::todo,
                                      TaskPriority::medium);
    moving.isDragging = false;
    moving.isMoving = true;
    add(QString(), moving);

    TaskRowInputs marks;
    marks.task = taskRowsGalleryTask(QStringLiteral("g7"), QStringLiteral("Fix the login redirect"),
                                     TaskStatus::inProgress, TaskPriority::urgent);
    marks.task.edit().isBlocked = true;
    marks.task.edit().skillTags = {QStringLiteral("_sample")};
    marks.task.edit().attachments = {TaskAttachment{QStringLiteral("https://example.com/a.png")}};
    marks.task.edit().subtaskCount = 5;
    marks.task.edit().subtaskDoneCount = 2;
    TaskSource source;
    source.vendor = QStringLiteral("linear");
    source.reference = QStringLiteral("ENG-142");
    marks.task.edit().source = source;
    marks.task.edit().dueDate = now.plusMillis(-2 * kTaskRowsGalleryDay);
    TaskNodeStatusInput node;
    node.title = marks.task->title;
    node.unreadCount = 4;
    marks.nodeStatus = node;
    add(QStringLiteral("Mirrored, overdue, blocked, sample, subtasks, attachments, unread"), marks);

    TaskRowInputs deep;
    deep.task = taskRowsGalleryTask(QStringLiteral("g8"), QStringLiteral("Nine levels down (indent stops at six)"),
                                    TaskStatus::todo, TaskPriority::low);
    deep.depth = 9;
    add(QStringLiteral("Deep indent and a long title"), deep);
    TaskRowInputs longTitle = active;
    longTitle.task = taskRowsGalleryTask(
        QStringLiteral("g9"),
        QStringLiteral("A very long title that keeps going well past the room the row has for it, so that it "
                       "must end in an ellipsis before the cycle, the due date and the assignees"),
        TaskStatus::todo, TaskPriority::high);
    longTitle.task.edit().cycleId = QStringLiteral("c3");
    longTitle.task.edit().dueDate = now.plusMillis(9 * kTaskRowsGalleryDay);
    longTitle.isActive = false;
    add(QString(), longTitle);

    TaskRowInputs renaming = active;
    renaming.task = taskRowsGalleryTask(QStringLiteral("g10"), QStringLiteral("Renamed in place"), TaskStatus::todo,
                                        TaskPriority::medium);
    renaming.isActive = false;
    TaskRow* renamed = add(QStringLiteral("Title edited in place"), renaming);
    renamed->setTitleEditor(new TaskInlineTitle(renaming.task->title));

    TaskRowInputs trashed;
    trashed.task = taskRowsGalleryTask(QStringLiteral("g11"), QStringLiteral("Old planning notes"), TaskStatus::done,
                                       TaskPriority::high);
    trashed.task.edit().questTeam = {taskRowsGalleryAssignee(QStringLiteral("u1"), QStringLiteral("Ann Lee"))};
    trashed.task.edit().dueDate = now;
    trashed.isTrashed = true;
    trashed.showCheckbox = true;
    TaskRow* trash = add(QStringLiteral("Trashed, with restore"), trashed);
    trash->setRestoreControl(new RestoreButton([]() -> QCoro::Task<void> { co_return; }));

    column->addStretch(1);
}

void TaskRowsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
