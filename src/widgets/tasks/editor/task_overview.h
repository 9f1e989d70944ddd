#pragma once

#include "models/stages/stage_progress.h"
#include "models/tasks/editor/task_overview.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;

// The pipeline's stages as one segmented bar: a strip per stage over its name.
class TaskStageBar : public QWidget
{
public:
    explicit TaskStageBar(const SubjectStage& stage, QWidget* parent = nullptr);

    const QList<StageProgress>& progress() const { return _progress; }
    // "Done", "In progress", "Waiting", "Not reached".
    static QString progressWord(StageProgress progress);

private:
    QList<StageProgress> _progress;
};

// The summary near the top of the task page: "Latest update", "Next step" and "Blocker", with a
// one-press approval when the release gate waits; the stage bar below.
class TaskOverview : public QWidget
{
    Q_OBJECT

public:
    explicit TaskOverview(QWidget* parent = nullptr);

    void setPlan(const TaskOverviewPlan& plan);
    const TaskOverviewPlan& plan() const { return _plan; }
    // The value shown beside a label ("Latest update", "Next step", "Blocker"); empty when absent.
    QString valueOf(const QString& label) const;
    AppButton* approveButton() const { return _approve; }
    TaskStageBar* stageBar() const { return _bar; }

Q_SIGNALS:
    void approveRequested();

private:
    void rebuild();

    TaskOverviewPlan _plan;
    bool _built = false;
    QWidget* _box = nullptr;
    QVBoxLayout* _column = nullptr;
    AppButton* _approve = nullptr;
    TaskStageBar* _bar = nullptr;
    QList<QPair<QString, QLabel*>> _values;
};

} // namespace tolvik
