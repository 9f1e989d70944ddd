#pragma once

#include "models/tasks/records/task.h"

#include <QList>
#include <QString>

namespace tolvik {

// The commands of one task's context menu.
enum class TaskRowMenuAction { open, rename, addChild, addToParent, moveToTopLevel, toggleDone, copyLink, remove };

// The action's key ("open", "add_child", "move_to_top_level", "toggle_done", "copy_link", "delete", ...).
QString taskRowMenuKey(TaskRowMenuAction action);

struct TaskRowMenuItem
{
    TaskRowMenuAction action = TaskRowMenuAction::open;
    QString label;
    char32_t glyph = 0;
    bool destructive = false;
    // A separator stands above the row.
    bool separatorBefore = false;

    bool operator==(const TaskRowMenuItem&) const = default;
};

// The rows the menu of `task` shows, in order: a user who may not edit sees Open and Copy link
// only; renaming, completing and deleting also need the mirror access to allow them; "Move to
// top level" only for an occurrence shown under a parent.
QList<TaskRowMenuItem> taskRowMenuItems(const Task& task, bool shownUnderParent, bool canEdit,
                                        const TaskMirrorAccess& access);

// The task's address in the web application: the web base, "/app/tasks/" and the encoded id.
QString taskWebUrl(const QString& webBaseUrl, const QString& taskId);

} // namespace tolvik
