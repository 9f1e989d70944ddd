#pragma once

#include "models/tasks/editor/task_overview.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class ReleaseCardNotifier;
class StageActivityNotifier;
class StateContainer;
class TaskOverview;
class TaskPipelinesSummary;
class TaskPipelinesSummaryBinding;

// The task overview bound to the window: the task store, the task's stages, its release card and
// (with a card) the release gate. Asks once in its life for the task's stages, after its first
// frame, and only for a task on the server while the pipelines feature is on.
class TaskOverviewSection : public QWidget
{
    Q_OBJECT

public:
    // `canApprove`: the user may edit the task.
    TaskOverviewSection(StateContainer& state, QString taskId, bool canApprove, QWidget* parent = nullptr);
    ~TaskOverviewSection() override;

    TaskOverview* overview() const { return _overview; }
    TaskPipelinesSummary* pipelinesSummary() const { return _summary; }
    bool stagesRequested() const { return _stagesRequested; }
    // The facts of the last redraw.
    const TaskOverviewFacts& facts() const { return _facts; }

private:
    void render();
    void watchGate();

    StateContainer& _state;
    QString _taskId;
    bool _canApprove = false;
    bool _stagesRequested = false;
    TaskOverviewFacts _facts;
    TaskOverview* _overview = nullptr;
    TaskPipelinesSummary* _summary = nullptr;
    QString _summaryTeam;
    TaskPipelinesSummaryBinding* _summaryBinding = nullptr; // a child of the summary
    QPointer<ReleaseCardNotifier> _card;
    QPointer<StageActivityNotifier> _activity;
};

} // namespace tolvik
