#pragma once

#include "models/time_tracking/time_run.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class AppSpinner;
class FormActions;
class ThemedLabel;
class TimeTrackingNotifier;

// Moves one pause of a timer run, or removes it. Untouched times save as nothing.
class PauseEditor : public QWidget
{
    Q_OBJECT

public:
    PauseEditor(TimeTrackingNotifier& store, TimeRun run, TimeRunPause pause, std::function<void()> onDone,
                QWidget* parent = nullptr);
    ~PauseEditor() override;

    std::optional<TimeSpan> resolved() const;
    std::optional<QString> problem() const;
    QString lineText() const;
    // "save", "delete" or none.
    const std::optional<QString>& action() const { return _action; }

    AppInput* startField() const { return _start; }
    AppInput* endField() const { return _end; }
    AppButton* deleteButton() const { return _delete; }
    AppSpinner* deleteSpinner() const { return _spinner; }
    AppButton* saveButton() const;
    AppButton* cancelButton() const;

    [[nodiscard]] QCoro::Task<void> save();
    [[nodiscard]] QCoro::Task<void> remove();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool untouched() const;
    [[nodiscard]] QCoro::Task<void> write(QString action, std::function<QCoro::Task<void>()> operation);
    void refresh();

    TimeTrackingNotifier& _store;
    TimeRun _run;
    TimeRunPause _pause;
    std::function<void()> _onDone;
    QString _initialStart;
    QString _initialEnd;
    std::optional<QString> _action;
    bool _focused = false;

    AppInput* _start = nullptr;
    AppInput* _end = nullptr;
    ThemedLabel* _line = nullptr;
    AppButton* _delete = nullptr;
    AppSpinner* _spinner = nullptr;
    FormActions* _actions = nullptr;
};

// Asks for the task's note on the entry a stop just made. An empty or unchanged note sends nothing.
class StopNotePrompt : public QWidget
{
    Q_OBJECT

public:
    StopNotePrompt(TimeTrackingNotifier& store, TimeEntry entry, QString taskId, std::function<void()> onDone,
                   QWidget* parent = nullptr);
    ~StopNotePrompt() override;

    bool saving() const { return _saving; }
    const QString& existing() const { return _existing; }
    AppInput* noteField() const { return _note; }
    AppButton* saveButton() const;
    AppButton* skipButton() const;

    [[nodiscard]] QCoro::Task<void> save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    TimeTrackingNotifier& _store;
    TimeEntry _entry;
    QString _taskId;
    std::function<void()> _onDone;
    QString _existing;
    bool _saving = false;
    bool _focused = false;
    AppInput* _note = nullptr;
    FormActions* _actions = nullptr;
};

} // namespace tolvik
