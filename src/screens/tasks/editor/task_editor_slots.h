#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_lens.h"
#include "models/tasks/records/task_patch.h"

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// What the properties row under the task page's body is given at each redraw of the page.
struct TaskPropertiesRowContext
{
    Task task; // the shown task: the store's copy with the active draft laid over it
    TaskLensConfig lens;
    bool gamificationAvailable = false;
    bool editable = false; // the user can edit and no draft is shown
    bool openingDiscussion = false;
    std::function<void(const TaskPatchMap&)> updateField; // the page's change of a field
    std::function<void()> openDiscussion;
    std::function<void()> reload; // reads the task again
};

// The row as the page holds it: the widget, placed under the body with 16 below, and how the
// page hands it fresh values. An empty slot (no widget) leaves the place empty.
struct TaskPropertiesRowSlot
{
    QWidget* widget = nullptr;
    std::function<void(const TaskPropertiesRowContext&)> update;
};

// Made once with each body of the page (task_editor_properties_slot.cpp).
TaskPropertiesRowSlot makeTaskPropertiesRow(StateContainer& state, const TaskPropertiesRowContext& context,
                                            QWidget* parent);

// The relations strip at the foot of the subtasks section (the same values as the row); none
// leaves the footer without it.
QWidget* makeTaskRelationsStrip(StateContainer& state, const TaskPropertiesRowContext& context, QWidget* parent);

} // namespace tolvik
