#pragma once

#include "models/stages/stage_group.h"
#include "models/stages/subject_stage.h"
#include "models/tasks/task.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class RouterView;
class StateContainer;

// One column of a stage board: a stage and the tasks standing in it.
struct StageBoardColumn
{
    StageDefinition stage;
    QList<Task> tasks;

    bool operator==(const StageBoardColumn&) const = default;
};

// The board of `group`: one column per stage in the pipeline's order, holding the tasks whose
// place in that pipeline is the stage (under `parentId` only, when given), in list order. Tasks
// without a known place, or at a stage the pipeline does not name, are left out.
QList<StageBoardColumn> stageBoardColumns(const StageGroup& group, const QList<Task>& tasks,
                                          const QHash<QString, QList<SubjectStage>>& taskStages,
                                          const std::optional<QString>& parentId);

// The page of "/tasks/boards/<key>": the workspace's pipeline of that key as columns of task
// titles (a tap opens the task). Showing it remembers the key as the task pipeline board last
// shown ("tasks.board-pipeline") and loads the workspace's pipelines.
class StageBoardView : public QWidget
{
    Q_OBJECT

public:
    StageBoardView(StateContainer& state, QString groupKey, std::optional<QString> parentId,
                   QWidget* parent = nullptr);

    const QString& groupKey() const { return _groupKey; }
    const QList<StageBoardColumn>& columns() const { return _columns; }
    QString titleText() const;

Q_SIGNALS:
    void openTaskRequested(const QString& taskId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildColumns();

    StateContainer& _state;
    QString _groupKey;
    std::optional<QString> _parentId;
    std::optional<StageGroup> _group;
    QList<StageBoardColumn> _columns;
    QLabel* _title = nullptr;
    QLabel* _note = nullptr;
    QWidget* _board = nullptr;
    bool _remembered = false;
};

// Builds the board page of "/tasks/boards/<key>" (query "parent") for the router.
void installStageBoardPage(RouterView& router, StateContainer& state);

} // namespace tolvik
