#pragma once

#include "models/tasks/task.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class EntityTitleField;
class StateContainer;

// The page of "/tasks/<id>" until the task editor lands: the task's title (edited in place and
// saved through the task store when the field is left), its status and its description as plain
// text. A task the store does not hold is read from the server; "Loading task…" meanwhile and
// "This task could not be loaded" when that read found nothing.
class TaskDetailPage : public QWidget
{
    Q_OBJECT

public:
    TaskDetailPage(StateContainer& state, QString taskId, QWidget* parent = nullptr);

    const QString& taskId() const { return _taskId; }
    EntityTitleField* titleField() const { return _title; }
    QString statusText() const;
    QString descriptionText() const;
    QString noteText() const;

private:
    void refresh();
    void load();
    void saveTitle();

    StateContainer& _state;
    QString _taskId;
    std::optional<Task> _task;
    std::optional<Task> _fetched;
    // The title last put in the field: a field still showing it holds no edit of the user's.
    QString _shownTitle;
    EntityTitleField* _title = nullptr;
    QLabel* _status = nullptr;
    QLabel* _description = nullptr;
    QLabel* _note = nullptr;
    bool _loading = false;
    bool _loadFailed = false;
};

} // namespace tolvik
