#pragma once

#include "models/tasks/records/task.h"
#include "providers/tasks/links/task_property_calls.h"
#include "screens/tasks/task_lens_navigation.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
class TaskGoalChip;

// Binds a TaskGoalChip to a task: its goals from the task's parent links and the loaded tasks,
// hidden without the goals feature, for templates and for trashed tasks; links and unlinks
// through the link picker, and "New goal" (one creation at a time) joins a new goal and opens it.
class TaskGoalChipBinding : public QObject
{
public:
    struct Config
    {
        TaskPropertyCalls calls; // empty: the window's
        TaskNavigate navigate;   // empty: the router above the chip
    };

    TaskGoalChipBinding(StateContainer& state, TaskGoalChip* chip, Config config = {});

    void setTask(const Task& task, bool editable);
    bool shown() const;
    // "New goal": nothing while a creation runs.
    [[nodiscard]] QCoro::Task<void> createGoal();
    // A pick or removal in the picker.
    [[nodiscard]] QCoro::Task<void> setLinked(QString goalId, QString title, bool linked);
    int creationsStarted() const { return _creations; }

private:
    void render();
    [[nodiscard]] QCoro::Task<void> openPicker();
    void say(const QString& text);

    StateContainer& _state;
    QPointer<TaskGoalChip> _chip;
    Config _config;
    std::optional<Task> _task;
    bool _editable = false;
    bool _creating = false;
    int _creations = 0;
    QHash<QString, QString> _titles; // goal id to the title the picker learnt
};

} // namespace tolvik
