#pragma once

#include "models/task_rooms/task_threads.h"
#include "widgets/tasks/sections/task_section.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace tolvik {

class TaskEntityRow;
class TaskSectionAddPill;

struct TaskThreadsSectionInputs
{
    QList<TaskThreadRow> rows;
    qsizetype hiddenCount = 0;
    // The task page is opening the task's discussion.
    bool opening = false;
    QSet<QString> busy;                 // rooms with a connection write or a move in flight
    QHash<QString, QString> moveErrors; // room id to the last failed move's text

    bool operator==(const TaskThreadsSectionInputs&) const = default;
};

// "Threads & rooms": one row per conversation of the task (its own room, threads, linked rooms,
// calls and e-mail), the caption for linked rooms in another workspace, and "Add thread".
class TaskThreadsSection : public TaskSection
{
    Q_OBJECT

public:
    explicit TaskThreadsSection(TaskThreadsSectionInputs inputs, QWidget* parent = nullptr);
    ~TaskThreadsSection() override;

    void setInputs(TaskThreadsSectionInputs inputs);
    const TaskThreadsSectionInputs& inputs() const { return _inputs; }
    void setOpening(bool opening);

    // The header's count: the rooms shown plus those in another workspace.
    int count() const;
    // The caption under the rows, empty when none.
    QString caption() const;
    TaskSectionAddPill* addPill() const { return _add; }
    TaskEntityRow* row(const QString& roomId) const;

Q_SIGNALS:
    void addRequested(QWidget* anchor);
    void openRequested(const ChatRoom& room);
    void disconnectRequested(const QString& roomId);
    void moveRequested(const QString& roomId, QWidget* anchor);

private:
    void rebuild();

    TaskThreadsSectionInputs _inputs;
    QWidget* _body;
    TaskSectionAddPill* _add;
    QHash<QString, TaskEntityRow*> _rows;
    QString _caption;
};

} // namespace tolvik
