#include "galleries/tasks/task_duplicates_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/duplicate_task_titles.h"
#include "widgets/tasks/list/task_duplicates_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QList<DuplicateTaskGroup> duplicatesGalleryGroups()
{
    auto task = [](const char* id, const char* title, qint64 day, TaskPriority priority, const char* notes,
                   qint64 subtasks) {
        TaskData data;
        data.id = QString::fromLatin1(id);
        data.title = QString::fromUtf8(title);
        data.createdAt = Instant::fromSeconds(1735732800 + day * 86400);
        data.priority = priority;
        data.description = QString::fromUtf8(notes);
        if (subtasks > 0)
            data.subtaskCount = subtasks;
        return Task(std::move(data));
    };
    return findDuplicateTaskGroups({
        task("r1", "Write the quarterly report", 3, TaskPriority::high, "Numbers from finance", 2),
        task("r2", "write the quarterly report ", 10, TaskPriority::none, "", 0),
        task("r3", "WRITE THE QUARTERLY REPORT", 41, TaskPriority::none, "", 1),
        task("o1", "Onboard the new designer", 5, TaskPriority::none, "", 0),
        task("o2", "Onboard the new designer", 12, TaskPriority::none, "", 0),
    });
}

QWidget* duplicatesGalleryColumn(int width, bool expanded, bool chosen)
{
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 16, 0, 16);
    auto* section = new TaskDuplicatesSection(host);
    section->setGroups(duplicatesGalleryGroups());
    section->setExpanded(expanded);
    if (chosen) {
        section->chooseKeep(QStringLiteral("write the quarterly report"), QStringLiteral("r3"));
        section->clean(QStringLiteral("onboard the new designer"));
    }
    column->addWidget(section);
    column->addStretch(1);
    host->setFixedWidth(width);
    return host;
}

} // namespace

TaskDuplicatesGallery::TaskDuplicatesGallery(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(24);
    auto* wide = new QWidget;
    auto* wideColumn = new QVBoxLayout(wide);
    wideColumn->setContentsMargins(0, 0, 0, 0);
    wideColumn->addWidget(duplicatesGalleryColumn(640, false, false));
    wideColumn->addWidget(duplicatesGalleryColumn(640, true, false));
    wideColumn->addStretch(1);
    row->addWidget(wide);
    row->addWidget(duplicatesGalleryColumn(340, true, true));
    row->addStretch(1);
}

void TaskDuplicatesGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
