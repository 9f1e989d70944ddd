#pragma once

#include "models/tasks/editor/task_stage_plan.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

namespace tolvik {

class InlineRetryButton;
class OptionPicker;
class WrapRow;

// The last refused move of the task in one pipeline.
struct TaskStageChipFailure
{
    QString stage; // the stage asked for
    QString message;
    bool operator==(const TaskStageChipFailure&) const = default;
};

struct TaskStageChipsInputs
{
    TaskStagePlan plan;
    QSet<QString> pendingGroups;                        // group keys with a move in flight
    QHash<QString, TaskStageChipFailure> failures;      // by group key
    bool editable = false;
    bool operator==(const TaskStageChipsInputs&) const = default;
};

// One chip per pipeline the task stands in ("task-stage-<key>"), locked while its move is
// pending, with a retry beside a failed move; then "Add stage" ("task-stage-add") over the
// pipelines it is not in. Tells every move by stageRequested; choosing the shown stage tells nothing.
class TaskStageChips : public QWidget
{
    Q_OBJECT

public:
    explicit TaskStageChips(QWidget* parent = nullptr);

    void setInputs(TaskStageChipsInputs inputs);
    const TaskStageChipsInputs& inputs() const { return _inputs; }

    OptionPicker* chip(const QString& groupKey) const { return _chips.value(groupKey); }
    InlineRetryButton* retry(const QString& groupKey) const { return _retries.value(groupKey); }
    OptionPicker* addPicker() const { return _add; }
    // As the menus do.
    void chooseStage(const QString& groupKey, const QString& stage);
    void chooseGroup(const QString& groupKey);

Q_SIGNALS:
    void stageRequested(const StageGroup& group, const QString& stage);

private:
    void rebuild();

    TaskStageChipsInputs _inputs;
    bool _built = false;
    WrapRow* _wrap = nullptr;
    QHash<QString, OptionPicker*> _chips;
    QHash<QString, InlineRetryButton*> _retries;
    OptionPicker* _add = nullptr;
};

} // namespace tolvik
