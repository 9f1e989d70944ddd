#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/list/task_lens.h"
#include "models/tasks/records/task_patch.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class AppBadge;
class OptionPicker;
class TaskDiscussChip;
class TaskDueDateChip;
class TaskHoursField;
class TaskStatusMenu;

// A group of the workspace the team picker offers.
struct TaskTeamChoice
{
    QString id;
    QString name;
    bool operator==(const TaskTeamChoice&) const = default;
};

struct TaskPropertiesRowInputs
{
    Task task;
    TaskLens lens = TaskLens::tasks; // the templates lens for a template
    bool gamification = false;
    bool editable = false; // may edit, and no draft is shown
    bool discussing = false;
    bool teamPicker = false; // the feature policy offers the team picker
    QList<TaskTeamChoice> teams;
    // What the task's mirror lets change (all, for a task that mirrors nothing).
    bool mirrorStatus = true;
    bool mirrorPriority = true;
    bool mirrorDueDate = true;
    bool desktop = true;
};

// The line of property controls under a task's title: template badge, status, team, priority,
// due date, cycle, stage, goal, estimate, tracked time, "Discuss" and the skill tags, wrapping
// 10 points apart. Changes leave as one-field patches (updateRequested); the cycle, stage and
// goal controls are bound elsewhere and handed in.
class TaskPropertiesRow : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kNoTeamId = QStringLiteral("__none__");

    explicit TaskPropertiesRow(QWidget* parent = nullptr);
    ~TaskPropertiesRow() override;

    // Updates every control in place (a focused estimate keeps its text).
    void setInputs(TaskPropertiesRowInputs inputs);
    const TaskPropertiesRowInputs& inputs() const { return _inputs; }
    void setCycleControl(QWidget* control);
    void setStageControl(QWidget* control);
    void setGoalControl(QWidget* control);

    // Whether the lens and gamification offer the control.
    bool shows(TaskEditorControl control) const;

    // Null while not shown.
    AppBadge* templateBadge() const;
    TaskStatusMenu* statusMenu() const;
    // The status control whether shown or not (for binding it once).
    TaskStatusMenu* statusControl() const { return _status; }
    OptionPicker* teamPicker() const;
    OptionPicker* priorityPicker() const { return _priority; }
    TaskDueDateChip* dueDateChip() const;
    TaskHoursField* hoursField() const;
    AppBadge* trackedTime() const;
    TaskDiscussChip* discussChip() const;
    QWidget* cycleControl() const;
    QWidget* stageControl() const;
    QWidget* goalControl() const;
    QStringList skillTagTexts() const;

    // As the pickers' menus do.
    void chooseTeam(const QString& optionId);
    void choosePriority(TaskPriority priority);

Q_SIGNALS:
    void updateRequested(const TaskPatchMap& changes);
    void statusChangeRequested(const QString& taskId, TaskStatus status);
    void discussRequested();

private:
    void apply();
    QWidget* shown(QWidget* widget) const;

    TaskPropertiesRowInputs _inputs;
    AppBadge* _badge = nullptr;
    QString _badgeText;
    TaskStatusMenu* _status = nullptr;
    OptionPicker* _team = nullptr;
    OptionPicker* _priority = nullptr;
    TaskDueDateChip* _due = nullptr;
    QPointer<QWidget> _cycleSlot;
    QPointer<QWidget> _stageSlot;
    QPointer<QWidget> _goalSlot;
    QWidget* _cycle = nullptr;
    QWidget* _stage = nullptr;
    QWidget* _goal = nullptr;
    TaskHoursField* _hours = nullptr;
    AppBadge* _tracked = nullptr;
    QString _trackedText;
    TaskDiscussChip* _discuss = nullptr;
    QList<AppBadge*> _tags;
    QStringList _tagTexts;
};

// "Discuss": a speech glyph and the text; while busy a spinner takes the glyph's place, the chip
// is drawn at half opacity and takes no tap.
class TaskDiscussChip : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDiscussChip(QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return _busy; }
    double shownOpacity() const;
    bool spinnerShown() const;
    // What a tap does.
    void tap();

Q_SIGNALS:
    void tapped();

private:
    class Face;
    bool _busy = false;
    Face* _face = nullptr;
    QWidget* _spinner = nullptr;
};

} // namespace tolvik
