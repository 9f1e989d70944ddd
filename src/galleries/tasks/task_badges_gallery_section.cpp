#include "galleries/tasks/task_badges_gallery_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/row/task_assignee_stack.h"
#include "widgets/tasks/list/task_empty_state.h"
#include "widgets/tasks/row/task_expand_button.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/tasks/row/task_meta_label.h"
#include "widgets/tasks/row/task_node_status.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* taskBadgesGalleryCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppleTypography::role(AppleTypography::medium(), 11).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink50));
    label->setPalette(palette);
    return label;
}

TaskGroup taskBadgesGalleryGroup(const char* key, const char* title, int count)
{
    TaskGroup group;
    group.key = QString::fromLatin1(key);
    group.title = QString::fromLatin1(title);
    for (int i = 0; i < count; ++i)
        group.tasks.append(Task());
    return group;
}

QList<TaskAssignment> taskBadgesGalleryAssignees(int n)
{
    static const char* const names[] = {"Ada Lovelace", "Bo Chen", "Cleo Park", "Dev Rao", "Eve Adams"};
    QList<TaskAssignment> list;
    for (int i = 0; i < n; ++i) {
        TaskAssignment a;
        a.id = QStringLiteral("gallery-as-%1").arg(i);
        a.actorId = QStringLiteral("gallery-user-%1").arg(i);
        a.userName = QString::fromLatin1(names[i % 5]);
        list.append(a);
    }
    return list;
}

QWidget* taskBadgesGalleryHeaders()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SectionLabel(QStringLiteral("Group headers"), SectionLabelDensity::panel));

    TaskGroup status = taskBadgesGalleryGroup("inProgress", "In Progress", 4);
    status.groupBy = TaskGroupBy::status;
    status.meta.status = TaskStatus::inProgress;
    column->addWidget(new TaskGroupHeader(status, TaskGroupHeaderOptions{true, false, std::nullopt}));

    TaskGroup priority = taskBadgesGalleryGroup("urgent", "Urgent", 2);
    priority.groupBy = TaskGroupBy::priority;
    priority.meta.priority = TaskPriority::urgent;
    auto* collapsed = new TaskGroupHeader(priority, TaskGroupHeaderOptions{true, false, std::nullopt});
    collapsed->setCollapsed(true);
    column->addWidget(collapsed);

    TaskGroup project = taskBadgesGalleryGroup("p1", "Website relaunch", 7);
    project.groupBy = TaskGroupBy::project;
    auto* openable = new TaskGroupHeader(project, TaskGroupHeaderOptions{true, true, 32});
    auto* add = new AppIconButton(0xE13D, QStringLiteral("Add task"));
    add->setObjectName(QStringLiteral("taskBadgesGalleryAdd"));
    add->setBoxSize(24);
    openable->setTrailing(add);
    column->addWidget(openable);

    TaskGroup team = taskBadgesGalleryGroup("t1", "Design team", 3);
    team.groupBy = TaskGroupBy::team;
    auto* target = new TaskGroupHeader(team, TaskGroupHeaderOptions{true, false, std::nullopt});
    target->setDropTarget(true);
    column->addWidget(target);

    TaskGroup assignee = taskBadgesGalleryGroup("u1", "Ada Lovelace", 5);
    assignee.groupBy = TaskGroupBy::assignee;
    auto* blocked = new TaskGroupHeader(assignee, TaskGroupHeaderOptions{true, false, std::nullopt});
    blocked->setBlocked(true);
    column->addWidget(blocked);

    TaskGroup done = taskBadgesGalleryGroup("done", "Done", 12);
    done.meta.status = TaskStatus::done;
    column->addWidget(new TaskGroupHeader(done));
    return box;
}

QWidget* taskBadgesGalleryRowBadges()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->addWidget(taskBadgesGalleryCaption(QStringLiteral("Assignees")), 0, 0);
    int col = 1;
    for (int n : {1, 3, 5}) {
        grid->addWidget(new TaskAssigneeStack(taskBadgesGalleryAssignees(n)), 0, col++, Qt::AlignLeft);
    }
    grid->addWidget(taskBadgesGalleryCaption(QStringLiteral("Meta")), 1, 0);
    grid->addWidget(new TaskSubtaskCount(2, 5), 1, 1, Qt::AlignLeft);
    grid->addWidget(new TaskMetaLabel(0xE07C, QStringLiteral("Due today"), currentTokens().colors.warning), 1, 2,
                    Qt::AlignLeft);
    grid->addWidget(new TaskSampleBadge, 1, 3, Qt::AlignLeft);
    grid->addWidget(taskBadgesGalleryCaption(QStringLiteral("Expand")), 2, 0);
    grid->addWidget(new TaskExpandButton(false), 2, 1, Qt::AlignLeft);
    grid->addWidget(new TaskExpandButton(true), 2, 2, Qt::AlignLeft);
    grid->setColumnStretch(4, 1);
    return box;
}

QWidget* taskBadgesGalleryNodeMarks()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(taskBadgesGalleryCaption(QStringLiteral("Node marks")));
    const QString title = QStringLiteral("Launch");
    const std::vector<TaskNodeStatusInput> inputs = {
        {title, true, std::nullopt, 3, false},
        {title, false, NodeAgent{QStringLiteral("Wendo"), AgentPhase::needsYou}, 0, false},
        {title, false, NodeAgent{QStringLiteral("Wendo"), AgentPhase::working}, 0, false},
        {title, false, NodeAgent{std::nullopt, AgentPhase::thinking}, 0, false},
        {title, false, std::nullopt, 7, false},
        {title, false, std::nullopt, 99, false},
        {title, false, std::nullopt, 250, false},
        {title, false, std::nullopt, 0, true},
    };
    for (const TaskNodeStatusInput& input : inputs)
        row->addWidget(new TaskNodeStatus(input), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return box;
}

QWidget* taskBadgesGalleryStates()
{
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->addWidget(taskBadgesGalleryCaption(QStringLiteral("Empty (list)")), 0, 0);
    grid->addWidget(taskBadgesGalleryCaption(QStringLiteral("Empty while searching (compact)")), 0, 1);
    auto* create = new AppButton(QStringLiteral("New task"));
    create->setObjectName(QStringLiteral("taskBadgesGalleryCreate"));
    create->setSize(AppButtonSize::sm);
    grid->addWidget(new TaskEmptyState(TaskEmptyStateConfig{false, AppEmptyStateVariant::list, {}, {}}, create), 1, 0);
    grid->addWidget(new TaskEmptyState(TaskEmptyStateConfig{true, AppEmptyStateVariant::compact, {}, {}}), 1, 1);

    auto* errors = new QWidget;
    auto* column = new QVBoxLayout(errors);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(taskBadgesGalleryCaption(QStringLiteral("Read error, then retrying")));
    auto* line = new TaskListReadError(QMargins(8, 8, 8, 0));
    column->addWidget(line);
    line->setReadError(QStringLiteral("HTTP 500"));
    auto* retrying = new TaskListReadError(QMargins(8, 4, 8, 4));
    column->addWidget(retrying);
    retrying->setReadError(QStringLiteral("HTTP 500"));
    retrying->errorLine()->retryButton()->activate();
    grid->addWidget(errors, 2, 0, 1, 2);
    return box;
}

} // namespace

QWidget* taskBadgesGallerySection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("taskBadgesGallerySection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(taskBadgesGalleryHeaders());
    column->addWidget(new SectionLabel(QStringLiteral("Row badges and node marks"), SectionLabelDensity::panel));
    column->addWidget(taskBadgesGalleryRowBadges());
    column->addWidget(taskBadgesGalleryNodeMarks());
    column->addWidget(new SectionLabel(QStringLiteral("Empty and error states"), SectionLabelDensity::panel));
    column->addWidget(taskBadgesGalleryStates());
    return section;
}

} // namespace tolvik
