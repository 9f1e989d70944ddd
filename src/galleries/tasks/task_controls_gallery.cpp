#include "galleries/tasks/task_controls_gallery.h"

#include "galleries/tasks/task_badges_gallery_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace tolvik {
namespace {

constexpr std::array<TaskStatus, 6> kTaskControlsGalleryStatuses{TaskStatus::backlog, TaskStatus::todo,
                                                                 TaskStatus::inProgress, TaskStatus::testing,
                                                                 TaskStatus::done, TaskStatus::cancelled};
constexpr std::array<TaskPriority, 5> kTaskControlsGalleryPriorities{
    TaskPriority::urgent, TaskPriority::high, TaskPriority::medium, TaskPriority::low, TaskPriority::none};

QHBoxLayout* taskControlsGalleryRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    return row;
}

QLabel* taskControlsGalleryCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = AppleTypography::captionStyle().toFont();
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink50));
    label->setPalette(palette);
    return label;
}

// A control above its caption.
QWidget* taskControlsGalleryCell(QWidget* control, const QString& caption)
{
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(control, 0, Qt::AlignHCenter);
    column->addWidget(taskControlsGalleryCaption(caption), 0, Qt::AlignHCenter);
    return cell;
}

TaskAssignment taskControlsGalleryAssignee(const QString& id, const char* kind, std::optional<QString> name,
                                           std::optional<QString> avatar)
{
    TaskAssignment assignment;
    assignment.id = QStringLiteral("assignment-") + id;
    assignment.taskId = QStringLiteral("task-1");
    assignment.actorId = id;
    assignment.actorKind = QString::fromLatin1(kind);
    assignment.userName = std::move(name);
    assignment.userAvatar = std::move(avatar);
    return assignment;
}

} // namespace

TaskControlsGallery::TaskControlsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-controls-gallery"));
    resize(1000, 820);
    auto painter = std::make_shared<TaskIconPainter>();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    column->addWidget(new SectionLabel(QStringLiteral("Status icons"), SectionLabelDensity::panel));
    for (const int size : {14, 28, 44}) {
        auto* row = taskControlsGalleryRow(column);
        for (const TaskStatus status : kTaskControlsGalleryStatuses) {
            auto* icon = new LinearStatusIcon(status, size);
            icon->setObjectName(QStringLiteral("gallery.statusIcon.") + wireValue(status) + QString::number(size));
            icon->setIconPainter(painter);
            row->addWidget(taskControlsGalleryCell(icon, displayName(status)));
        }
        row->addStretch();
    }

    column->addWidget(new SectionLabel(QStringLiteral("Priority icons and cells"), SectionLabelDensity::panel));
    auto* priorities = taskControlsGalleryRow(column);
    for (const TaskPriority priority : kTaskControlsGalleryPriorities) {
        auto* icon = new LinearPriorityIcon(priority, 16);
        icon->setIconPainter(painter);
        priorities->addWidget(taskControlsGalleryCell(icon, displayName(priority)));
    }
    for (const TaskPriority priority : kTaskControlsGalleryPriorities) {
        auto* cell = new TaskPriorityCell(priority);
        cell->setIconPainter(painter);
        priorities->addWidget(taskControlsGalleryCell(cell, QStringLiteral("cell: ") + displayName(priority)));
    }
    priorities->addStretch();

    column->addWidget(new SectionLabel(QStringLiteral("Status chips"), SectionLabelDensity::panel));
    auto* chips = taskControlsGalleryRow(column);
    for (const TaskStatus status : kTaskControlsGalleryStatuses) {
        auto* chip = new TaskStatusChip(status, TaskStatusChipSize::sm);
        chip->setIconPainter(painter);
        chips->addWidget(chip);
    }
    chips->addStretch();

    column->addWidget(new SectionLabel(QStringLiteral("Status menu"), SectionLabelDensity::panel));
    auto* menus = taskControlsGalleryRow(column);
    auto addMenu = [&](TaskStatusMenuConfig config, const QString& caption) {
        auto* menu = new TaskStatusMenu(std::move(config));
        menu->setIconPainter(painter);
        menus->addWidget(taskControlsGalleryCell(menu, caption), 0, Qt::AlignTop);
        return menu;
    };
    TaskStatusMenu* open =
        addMenu({QStringLiteral("task-1"), TaskStatus::inProgress, 14, true, false}, QStringLiteral("can change (open)"));
    addMenu({QStringLiteral("task-2"), TaskStatus::done, 14, false, false}, QStringLiteral("read-only"));
    addMenu({QStringLiteral("task-3"), TaskStatus::testing, 14, true, true}, QStringLiteral("labelled"));
    addMenu({QStringLiteral("task-4"), TaskStatus::cancelled, 14, false, true}, QStringLiteral("labelled, read-only"));
    menus->addStretch();
    if (open->picker())
        _openOnShow = open->picker()->menu();
    // Room for the open menu's six rows.
    column->addSpacing(230);

    column->addWidget(new SectionLabel(QStringLiteral("Assignees and timer mark"), SectionLabelDensity::panel));
    auto* people = taskControlsGalleryRow(column);
    people->addWidget(taskControlsGalleryCell(
        new TaskAssigneeAvatar(taskControlsGalleryAssignee(QStringLiteral("agent-1"), "agent", QStringLiteral("Wendo"),
                                                           std::nullopt),
                               12),
        QStringLiteral("agent")));
    people->addWidget(taskControlsGalleryCell(
        new TaskAssigneeAvatar(taskControlsGalleryAssignee(QStringLiteral("agent-2"), "agent", QStringLiteral("Scout"),
                                                           QStringLiteral("https://example.org/scout.png")),
                               12),
        QStringLiteral("agent, picture")));
    people->addWidget(taskControlsGalleryCell(
        new TaskAssigneeAvatar(taskControlsGalleryAssignee(QStringLiteral("user-1"), "user", QStringLiteral("Ann Lee"),
                                                           std::nullopt),
                               12),
        QStringLiteral("person")));
    people->addWidget(taskControlsGalleryCell(
        new TaskAssigneeAvatar(taskControlsGalleryAssignee(QStringLiteral("user-2"), "user", std::nullopt, std::nullopt),
                               12),
        QStringLiteral("person, no name")));
    auto* live = new TaskTrackingIndicator(QStringLiteral("task-1"), 8, 0);
    live->setLive(true);
    people->addWidget(taskControlsGalleryCell(live, QStringLiteral("timer running")));
    auto* idle = new TaskTrackingIndicator(QStringLiteral("task-2"), 8, 0);
    people->addWidget(taskControlsGalleryCell(idle, QStringLiteral("no timer")));
    people->addStretch();

    // Row badges, group headers and the list's empty and error states join below.
    column->addWidget(taskBadgesGallerySection());

    column->addStretch();
    // Last, so it stacks above the content.
    new OverlayHost(this);
}

TaskControlsGallery::~TaskControlsGallery() = default;

void TaskControlsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

void TaskControlsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (AnchoredMenu* menu = _openOnShow) {
        QTimer::singleShot(0, menu, [menu] {
            if (!menu->isOpen())
                menu->open(std::nullopt, false);
        });
    }
}

} // namespace tolvik
