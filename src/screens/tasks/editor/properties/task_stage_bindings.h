#pragma once

#include "screens/tasks/task_lens_navigation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
class TaskPipelinesSummary;
class TaskStageChips;

// Binds TaskStageChips to the stages holder for one task: nothing without the pipelines feature,
// a team, or while the task exists only on this device; loads the team's pipelines and the
// task's stages once shown; moves go through StagesNotifier::setTaskStage.
class TaskStageChipsBinding : public QObject
{
public:
    TaskStageChipsBinding(StateContainer& state, TaskStageChips* chips);

    // A new task or team starts afresh (and loads again).
    void setTask(const QString& taskId, std::optional<QString> teamId, bool editable);

private:
    void render();
    void scheduleLoad();

    StateContainer& _state;
    QPointer<TaskStageChips> _chips;
    QString _taskId;
    std::optional<QString> _teamId;
    bool _editable = false;
    QString _loadedKey;
};

// Binds TaskPipelinesSummary to a parent's subtasks and the team's pipelines; asks for the
// pipelines only when the team has none known (an empty list counts as known); a card opens the
// pipeline's board for this parent.
class TaskPipelinesSummaryBinding : public QObject
{
public:
    TaskPipelinesSummaryBinding(StateContainer& state, TaskPipelinesSummary* summary, TaskNavigate navigate = {});

    void setParent(const QString& parentId, const QString& teamId);

private:
    void render();

    StateContainer& _state;
    QPointer<TaskPipelinesSummary> _summary;
    TaskNavigate _navigate;
    QString _parentId;
    QString _teamId;
};

} // namespace tolvik
