#include "galleries/tasks/task_bulk_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_row_menu_items.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/tasks/list/task_bulk_action_bar.h"
#include "widgets/tasks/row/task_row_menu.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QList<TaskRowMenuItem> taskBulkGalleryItems(bool nested, bool canEdit, TaskStatus status)
{
    TaskData data;
    data.id = QStringLiteral("gallery-task");
    data.title = QStringLiteral("Draft the launch plan");
    data.status = status;
    return taskRowMenuItems(Task(std::move(data)), nested, canEdit, TaskMirrorAccess::unmirrored());
}

} // namespace

TaskBulkGallery::TaskBulkGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-bulk-gallery"));
    resize(900, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 24, 24);
    column->setSpacing(10);

    column->addWidget(new AppSectionHeader(QStringLiteral("Bulk actions")));
    Cycle active;
    active.id = QStringLiteral("c8");
    active.number = 8;
    active.status = CycleStatus::active;
    const struct
    {
        int count;
        bool allSelected;
        bool busy;
        std::optional<TaskStatus> applying;
        QStringList ids;
    } looks[] = {
        {0, false, false, std::nullopt, {}},
        {3, true, false, std::nullopt, {"t1", "t2", "t3"}},
        {2, false, true, TaskStatus::done, {"t1", "t2"}},
    };
    for (const auto& look : looks) {
        TaskBulkBarValues values;
        values.selectedCount = look.count;
        values.allEligibleSelected = look.allSelected;
        values.busy = look.busy;
        values.applyingStatus = look.applying;
        values.actedOnIds = look.ids;
        values.cycles = {active};
        auto* bar = new TaskBulkActionBar;
        bar->setValues(values);
        column->addWidget(bar);
    }

    column->addWidget(new AppSectionHeader(QStringLiteral("Task menu")));
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const struct
    {
        QString caption;
        bool nested;
        bool canEdit;
        TaskStatus status;
        bool rowVisible;
    } buttons[] = {
        {QStringLiteral("Hovered row"), true, true, TaskStatus::todo, true},
        {QStringLiteral("Row at rest (hidden)"), false, true, TaskStatus::done, false},
        {QStringLiteral("Reader"), false, false, TaskStatus::todo, true},
    };
    for (const auto& look : buttons) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        auto* button = new TaskRowMenuButton;
        button->setTitle(QStringLiteral("Draft the launch plan"));
        button->setItems(taskBulkGalleryItems(look.nested, look.canEdit, look.status));
        button->setRowVisible(look.rowVisible);
        cell->addWidget(plainTextLabel(look.caption, ColorRole::TextSecondary, 13));
        cell->addWidget(button, 0, Qt::AlignLeft);
        row->addLayout(cell);
        if (!_openOnShow)
            _openOnShow = button;
    }
    column->addLayout(row);
    column->addStretch(1);

    // Last, so that the open menu stacks above the content.
    new OverlayHost(this);
}

void TaskBulkGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

void TaskBulkGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (TaskRowMenuButton* button = _openOnShow) {
        QTimer::singleShot(0, button, [button] {
            if (!button->menu()->isOpen())
                button->menu()->open(std::nullopt, false);
        });
    }
}

} // namespace tolvik
