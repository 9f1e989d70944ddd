#pragma once

#include "models/tasks/editor/task_stage_plan.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppCard;

// One card per pipeline of a parent's subtasks ("task-pipeline-<key>"): the counts per stage, or
// the one subtask and its stage. A tap on a card tells pipelineOpened.
class TaskPipelinesSummary : public QWidget
{
    Q_OBJECT

public:
    explicit TaskPipelinesSummary(QWidget* parent = nullptr);

    void setRows(QList<TaskPipelineRow> rows);
    const QList<TaskPipelineRow>& rows() const { return _rows; }
    AppCard* card(const QString& groupKey) const;
    // The card's title and the text on its right.
    static QString cardTitle(const TaskPipelineRow& row);
    static QString cardSideText(const TaskPipelineRow& row);

Q_SIGNALS:
    void pipelineOpened(const QString& groupKey);

private:
    QWidget* buildCard(const TaskPipelineRow& row);

    QList<TaskPipelineRow> _rows;
    QVBoxLayout* _column = nullptr;
    QList<AppCard*> _cards;
};

} // namespace tolvik
