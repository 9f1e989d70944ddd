#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_patch.h"
#include "providers/tasks/links/task_property_calls.h"
#include "screens/tasks/task_lens_navigation.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tolvik {

class CyclePicker;
class StateContainer;
class CyclePickerBinding;
class TaskGoalChip;
class TaskGoalChipBinding;
class TaskPropertiesRow;
class TaskStageChips;
class TaskStageChipsBinding;

// Binds a TaskPropertiesRow for the task page: the row's inputs from the task, the feature
// policy, the workspace's groups and the task's mirror; its writes go to `onUpdate`, status
// changes to the task store; the cycle picker moves the task through `CyclePickerBinding`, which
// calls `onCycleChanged` after the move whichever way it ended (none: the task is read again).
class TaskPropertiesBinding : public QObject
{
public:
    struct Config
    {
        std::function<void(const TaskPatchMap&)> onUpdate;
        std::function<void()> onDiscuss;
        std::function<void()> onCycleChanged;
        TaskPropertyCalls calls; // empty: the window's
        TaskNavigate navigate;   // empty: the router above the row
    };

    TaskPropertiesBinding(StateContainer& state, TaskPropertiesRow* row, Config config);

    // The task as shown (a draft's changes applied) and whether it may be edited here.
    void setTask(const Task& task, bool editable, bool discussing = false);

    TaskStageChips* stageChips() const { return _stages; }
    TaskGoalChip* goalChip() const { return _goal; }
    TaskGoalChipBinding* goalBinding() const { return _goalBinding; }
    CyclePicker* cyclePicker() const { return _cycle; }

private:
    void render();
    void renderCycle();

    StateContainer& _state;
    QPointer<TaskPropertiesRow> _row;
    Config _config;
    std::optional<Task> _task;
    bool _editable = false;
    bool _discussing = false;
    CyclePicker* _cycle = nullptr;
    CyclePickerBinding* _cycleBinding = nullptr;
    TaskStageChips* _stages = nullptr;
    TaskStageChipsBinding* _stagesBinding = nullptr;
    TaskGoalChip* _goal = nullptr;
    TaskGoalChipBinding* _goalBinding = nullptr;
};

} // namespace tolvik
