#pragma once

#include "models/cycles/cycle.h"
#include "models/tasks/records/task_status.h"

#include <QList>
#include <QStringList>

#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class AppIconButton;
class CyclePicker;
class WrapRow;

// What the bar shows; the list view's binding computes it.
struct TaskBulkBarValues
{
    // The acted-on tasks: selected, shown, editable and not mirrored.
    int selectedCount = 0;
    // At least one shown task is eligible and every eligible one is selected.
    bool allEligibleSelected = false;
    bool busy = false;
    // The status being applied (its button spins).
    std::optional<TaskStatus> applyingStatus;
    // The acted-on ids, for the cycle picker.
    QStringList actedOnIds;
    // The workspace's cycles and whether its settings show cycles.
    QList<Cycle> cycles;
    bool cyclesShown = true;
    // A move to a cycle is running (the picker shows it).
    bool movingToCycle = false;

    bool operator==(const TaskBulkBarValues&) const = default;
};

// The bar of bulk actions under the task list while selection is on: the count, Select all or
// Deselect all, In Progress, Done and Backlog, Move to cycle, Delete and Exit selection. Holds
// no state of its own and tells every press by a signal.
class TaskBulkActionBar : public QWidget
{
    Q_OBJECT

public:
    // The statuses the bar offers, in their order.
    static const QList<TaskStatus>& offeredStatuses();

    explicit TaskBulkActionBar(QWidget* parent = nullptr);

    void setValues(const TaskBulkBarValues& values);
    const TaskBulkBarValues& values() const { return _values; }

    QString countText() const;
    AppButton* selectAllButton() const { return _selectAll; }
    AppButton* statusButton(TaskStatus status) const;
    CyclePicker* cyclePicker() const { return _cycle; }
    AppButton* deleteButton() const { return _delete; }
    AppIconButton* exitButton() const { return _exit; }

Q_SIGNALS:
    void selectAllRequested();
    void deselectAllRequested();
    void statusRequested(tolvik::TaskStatus status);
    // A cycle was picked for the acted-on tasks; an empty id for no cycle.
    void moveToCycleRequested(const QString& cycleId);
    void deleteRequested();
    void exitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyValues();

    TaskBulkBarValues _values;
    WrapRow* _row = nullptr;
    QLabel* _count = nullptr;
    AppButton* _selectAll = nullptr;
    QList<AppButton*> _statusButtons;
    CyclePicker* _cycle = nullptr;
    AppButton* _delete = nullptr;
    AppIconButton* _exit = nullptr;
};

} // namespace tolvik
