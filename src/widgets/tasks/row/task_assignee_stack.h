#pragma once

#include "models/tasks/records/task.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace tolvik {

// A task's assignees as overlapping 20-point circles, 14 points apart: the first
// three, then a "+n" bubble for the others. No assignees take no space.
class TaskAssigneeStack : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDiameter = 20;
    static constexpr int kStep = 14;
    static constexpr int kShownAvatars = 3;

    explicit TaskAssigneeStack(const QList<TaskAssignment>& assignees = {}, QWidget* parent = nullptr);

    void setAssignees(const QList<TaskAssignment>& assignees);
    const QList<TaskAssignment>& assignees() const { return _assignees; }
    // The avatars shown, left to right (drawn later over earlier).
    const QList<QWidget*>& avatars() const { return _avatars; }
    // "+2" when five are assigned; empty when all are shown.
    QString overflowText() const;

    // (items - 1) * 14 + 20 wide, 20 high; zero without assignees.
    static QSize stackSize(qsizetype assigneeCount);
    // The tooltip of one assignee: the name, else the actor id.
    static QString assigneeTooltip(const TaskAssignment& assignee);

    QSize sizeHint() const override { return stackSize(_assignees.size()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QList<TaskAssignment> _assignees;
    QList<QWidget*> _avatars;
    QWidget* _overflow = nullptr;
};

} // namespace tolvik
