#pragma once

#include "models/cycles/cycle.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class AppSwitch;
class OptionPicker;
class StateContainer;
class ThemedLabel;

enum class CycleSettingsNumberKind {
    // Cooldown days, upcoming cycles: rounded to whole (halves away from zero), never below 0.
    count,
    // Default estimate hours: as typed, above 0.
    hours,
};

// The value a number field's text gives its setting; none for text that does not parse, is not
// finite or is out of range, which leaves the setting as it was.
std::optional<double> cycleSettingsNumber(const QString& text, CycleSettingsNumberKind kind);
// "1 week", "2 weeks".
QString cycleDurationWeeksLabel(qint64 weeks);
// "Monday" for 1 .. "Sunday" for 7.
QString cycleWeekdayLabel(qint64 weekday);

// The body of the "Cycle settings" dialog: one row per setting over a working copy that takes
// the workspace's settings until the user edits; Save sends all eight values. Members who are not
// owners or admins see it read-only. After a failed read Save stays off until a read succeeds, so
// defaults never overwrite the real settings.
class CycleSettingsDialog : public QWidget
{
    Q_OBJECT

public:
    CycleSettingsDialog(StateContainer& state, QString teamId, QWidget* parent = nullptr);
    ~CycleSettingsDialog() override;

    // The working copy, or the defaults while there is none.
    CycleSettings shown() const;
    bool hasWorkingCopy() const { return _working.has_value(); }
    bool isChanged() const { return _changed; }
    bool isSaving() const { return _saving; }
    bool rowsEditable() const;
    bool canSave() const;
    bool readFailed() const;
    std::optional<QString> errorText() const { return _error; }

    AppButton* cancelButton() const { return _cancel; }
    AppButton* saveButton() const { return _save; }
    AppButton* retryButton() const { return _retry; }
    AppSwitch* enabledSwitch() const { return _enabled; }
    OptionPicker* durationPicker() const { return _duration; }
    OptionPicker* weekdayPicker() const { return _weekday; }
    AppInput* cooldownField() const { return _cooldown; }
    AppInput* upcomingField() const { return _upcoming; }
    AppInput* estimateField() const { return _estimate; }
    AppSwitch* autoAddSwitch() const { return _autoAdd; }
    AppSwitch* rolloverSwitch() const { return _rollover; }

    // What the Save button does; ends when the save has.
    [[nodiscard]] QCoro::Task<void> save();
    void change(const CycleSettings::Changes& changes);

Q_SIGNALS:
    // Cancel, or a save that went through.
    void closeRequested();

private:
    void refresh();
    void adoptLateSettings();
    void setFieldTexts();

    StateContainer* _state;
    QString _teamId;
    std::optional<CycleSettings> _working;
    bool _changed = false;
    bool _saving = false;
    std::optional<QString> _error;

    AppSwitch* _enabled = nullptr;
    OptionPicker* _duration = nullptr;
    OptionPicker* _weekday = nullptr;
    AppInput* _cooldown = nullptr;
    AppInput* _upcoming = nullptr;
    AppInput* _estimate = nullptr;
    AppSwitch* _autoAdd = nullptr;
    AppSwitch* _rollover = nullptr;
    ThemedLabel* _memberNote = nullptr;
    QWidget* _readFailedRow = nullptr;
    AppButton* _retry = nullptr;
    ThemedLabel* _errorLine = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _save = nullptr;
};

// Shows the dialog for the team's settings over the window of `context`; ends when it closes.
[[nodiscard]] QCoro::Task<void> showCycleSettingsDialog(QWidget* context, StateContainer& state, QString teamId);

} // namespace tolvik
