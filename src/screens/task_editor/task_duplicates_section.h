#pragma once

#include "models/tasks/duplicate_task_titles.h"

#include <QList>
#include <QWidget>

namespace tolvik {

class StateContainer;

// The first entry of the task list: the workspace's top-level tasks that share a title with
// another one, a line per title with how many there are and a tap that opens the first of them.
// Takes no room while there are none.
class TaskDuplicatesSection : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDuplicatesSection(StateContainer& state, QWidget* parent = nullptr);

    const QList<DuplicateTitleGroup>& groups() const { return _groups; }
    // "2 tasks titled "Ship it"".
    static QString lineText(const DuplicateTitleGroup& group);

Q_SIGNALS:
    void openTaskRequested(const QString& taskId);

private:
    void showGroups(QList<DuplicateTitleGroup> groups);

    QList<DuplicateTitleGroup> _groups;
    bool _shownOnce = false;
};

} // namespace tolvik
