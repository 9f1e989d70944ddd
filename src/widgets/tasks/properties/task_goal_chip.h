#pragma once

#include "models/goals/task_goal_links.h"

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace tolvik {

class AnchoredMenu;
class AppDropdownTrigger;
class AppIconButton;
class AppSpinner;

// The goals a task contributes to ("task-goal-chip"): "Add to a goal" opens the picker, one
// goal's name opens that goal (a plus beside it opens the picker), "<n> goals" opens a menu of
// them. While a new goal is being made the chip takes no tap and shows a spinner.
class TaskGoalChip : public QWidget
{
    Q_OBJECT

public:
    explicit TaskGoalChip(QWidget* parent = nullptr);
    ~TaskGoalChip() override;

    void setGoals(QList<TaskGoalLink> goals, bool canLink);
    void setLoading(bool loading);
    const QList<TaskGoalLink>& goals() const { return _goals; }
    bool canLink() const { return _canLink; }
    bool loading() const { return _loading; }

    AppDropdownTrigger* trigger() const { return _trigger; }
    // Null unless exactly one goal is shown and goals may be linked.
    AppIconButton* addButton() const { return _add; }
    AnchoredMenu* menu() const { return _menu; }
    // What a tap and a long press on the trigger do.
    void tap();
    void longPress();

Q_SIGNALS:
    void goalOpenRequested(const QString& goalId);
    void pickerRequested();

private:
    void rebuild();

    QList<TaskGoalLink> _goals;
    bool _canLink = false;
    bool _loading = false;
    QHBoxLayout* _row = nullptr;
    AnchoredMenu* _menu = nullptr;
    AppDropdownTrigger* _trigger = nullptr;
    AppIconButton* _add = nullptr;
    AppSpinner* _spinner = nullptr;
};

} // namespace tolvik
