#pragma once

#include "utils/time/instant.h"
#include "widgets/menus/app_menu_item.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;

namespace tolvik {

class AppButton;

// What the due-date panel answers: a day (midnight UTC), or that the date is to be removed.
struct TaskDueDatePick
{
    std::optional<Instant> date;
    bool cleared = false;
};

// The panel's body: a calendar from 1 Jan 2000 to 1 Jan 2100 starting on the initial day, with
// "Clear" (only when a date is set) and "Cancel". Picking a day finishes at once.
class TaskDueDatePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDialogWidth = 360;
    static constexpr int kCalendarHeight = 320;

    TaskDueDatePanel(std::optional<Instant> current, QDate today, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return _calendar; }
    // Null when there is no date to clear.
    AppButton* clearButton() const { return _clear; }
    AppButton* cancelButton() const { return _cancel; }
    void pickDay(const QDate& day);

Q_SIGNALS:
    // Told once: with the pick, or with none on "Cancel".
    void finished(std::optional<TaskDueDatePick> pick);

private:
    void finish(std::optional<TaskDueDatePick> pick);

    QCalendarWidget* _calendar = nullptr;
    AppButton* _clear = nullptr;
    AppButton* _cancel = nullptr;
    bool _finished = false;
};

// Opens "Due date" over the window of `context` (a dialog 360 wide, a sheet on narrow windows);
// none when cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<TaskDueDatePick>> showTaskDueDatePicker(QWidget* context,
                                                                              std::optional<Instant> current);

// A due date as a drop-down chip ("task-due-date"): the formatted day, or the muted "Due date".
// When editable a tap opens the panel and tells the answer by changed (none: cleared).
class TaskDueDateChip : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDueDateChip(QWidget* parent = nullptr);

    void setValue(std::optional<Instant> value);
    std::optional<Instant> value() const { return _value; }
    void setEditable(bool editable);
    bool editable() const { return _editable; }
    AppDropdownTrigger* trigger() const { return _trigger; }
    // The chip's text in the default locale.
    QString text() const;
    // What the panel's answer does (a pick writes its date, a clear writes none).
    void applyPick(const TaskDueDatePick& pick);

Q_SIGNALS:
    void changed(std::optional<Instant> date);

private:
    [[nodiscard]] QCoro::Task<void> openPanel();
    void render();

    std::optional<Instant> _value;
    bool _editable = false;
    AppDropdownTrigger* _trigger = nullptr;
};

} // namespace tolvik
