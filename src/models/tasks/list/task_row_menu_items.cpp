#include "models/tasks/list/task_row_menu_items.h"

#include "utils/paths/url_parts.h"

namespace tolvik {

QString taskRowMenuKey(TaskRowMenuAction action)
{
    switch (action) {
    case TaskRowMenuAction::open:
        return QStringLiteral("open");
    case TaskRowMenuAction::rename:
        return QStringLiteral("rename");
    case TaskRowMenuAction::addChild:
        return QStringLiteral("add_child");
    case TaskRowMenuAction::addToParent:
        return QStringLiteral("add_to_parent");
    case TaskRowMenuAction::moveToTopLevel:
        return QStringLiteral("move_to_top_level");
    case TaskRowMenuAction::toggleDone:
        return QStringLiteral("toggle_done");
    case TaskRowMenuAction::copyLink:
        return QStringLiteral("copy_link");
    case TaskRowMenuAction::remove:
        return QStringLiteral("delete");
    }
    return QStringLiteral("open");
}

QList<TaskRowMenuItem> taskRowMenuItems(const Task& task, bool shownUnderParent, bool canEdit,
                                        const TaskMirrorAccess& access)
{
    QList<TaskRowMenuItem> items;
    items.append({TaskRowMenuAction::open, QStringLiteral("Open"), 0xE0B9});
    if (canEdit && access.canChange(MirroredTaskField::title))
        items.append({TaskRowMenuAction::rename, QStringLiteral("Rename"), 0xE130});
    if (canEdit) {
        items.append({TaskRowMenuAction::addChild, QStringLiteral("Add child"), 0xE23F});
        items.append({TaskRowMenuAction::addToParent, QStringLiteral("Add to parent…"), 0xE0E2});
    }
    if (canEdit && shownUnderParent)
        items.append({TaskRowMenuAction::moveToTopLevel, QStringLiteral("Move to top level"), 0xE0A7});
    if (canEdit && access.canChange(MirroredTaskField::status)) {
        const bool done = task->status == TaskStatus::done;
        items.append({TaskRowMenuAction::toggleDone, done ? QStringLiteral("Reopen") : QStringLiteral("Mark done"),
                      0xE226});
    }
    items.append({TaskRowMenuAction::copyLink, QStringLiteral("Copy link"), 0xE085});
    if (canEdit && access.canTrash())
        items.append({TaskRowMenuAction::remove, QStringLiteral("Delete"), 0xE18E, true, true});
    return items;
}

QString taskWebUrl(const QString& webBaseUrl, const QString& taskId)
{
    return webBaseUrl + QStringLiteral("/app/tasks/") + encodeRouteId(taskId);
}

} // namespace tolvik
