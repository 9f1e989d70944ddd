#pragma once

#include "models/time_tracking/time_run.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class AppButton;
class AppInput;
class FormActions;
class OptionPicker;
class ThemedLabel;
class TimeTrackingNotifier;

struct LogTimeFormInputs
{
    QString taskId;
    std::optional<QString> teamId;
    // The entry being edited; for a run with pauses the run's last entry carrying the run's first
    // start. None: a new block.
    std::optional<TimeEntry> entry;
    std::optional<TimeRun> run;
    // Closes the form: after a good commit and on Cancel.
    std::function<void()> onDone;
};

// The time section's inline form: a new block by duration or by start and end on a day up to 13
// days back, or an edit of one entry or of a whole run's outer edges. What is typed resolves to one
// span or a problem; only a span without a problem reaches the store.
class LogTimeForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDayChoices = 14;

    LogTimeForm(TimeTrackingNotifier& store, LogTimeFormInputs inputs, QWidget* parent = nullptr);
    ~LogTimeForm() override;

    // Times mode (start and end) rather than duration mode.
    bool exact() const { return _exact; }
    int dayOffset() const { return _dayOffset; }
    void setDayOffset(int offset);
    bool isRunWithPauses() const { return _segments.has_value(); }
    bool saving() const { return _saving; }

    std::optional<TimeSpan> resolved() const;
    std::optional<QString> problem() const;
    // The problem when it is shown, else the span or "Ends now".
    QString lineText() const;
    bool problemShown() const;

    AppInput* durationField() const { return _duration; }
    AppInput* startField() const { return _start; }
    AppInput* endField() const { return _end; }
    AppInput* noteField() const { return _note; }
    OptionPicker* dayPicker() const { return _day; }
    // "Change times" or "Use a duration"; none for an edit.
    AppButton* modeToggle() const { return _toggle; }
    AppButton* primaryButton() const;
    AppButton* cancelButton() const;

    void toggleMode();
    // Enter in a field: the duration field first shows its problem and tidies its text.
    void submitFrom(AppInput* field);
    [[nodiscard]] QCoro::Task<void> commit();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDate today() const;
    bool startUnchanged() const;
    bool unchangedSpan(const TimeSpan& span) const;
    std::optional<QString> problemFor(const std::optional<TimeSpan>& span) const;
    int daysAgo(Instant moment) const;
    void write(AppInput* field, const QString& text);
    void timesChanged();
    void durationChanged();
    void refresh();
    QString attemptInputs(const QString& note) const;
    TimeSpan logAttemptFor(const QString& inputs, const TimeSpan& span);
    [[nodiscard]] QCoro::Task<void> saveRunEdges(TimeSpan span, QString note);
    [[nodiscard]] QCoro::Task<void> saveEdit(TimeSpan span, QString note);

    TimeTrackingNotifier& _store;
    LogTimeFormInputs _in;
    std::optional<TimeEntry> _editing;
    std::optional<std::vector<TimeEntry>> _segments;
    bool _exact = false;
    int _dayOffset = 0;
    QString _initialNote;
    bool _saving = false;
    bool _showProblem = false;
    bool _endFollowsDuration = false;
    bool _writing = false;
    bool _focused = false;
    std::optional<QString> _attemptKey;
    std::optional<QString> _attemptInputs;
    std::optional<TimeSpan> _attemptSpan;

    QWidget* _timesRow = nullptr;
    OptionPicker* _day = nullptr;
    AppInput* _start = nullptr;
    AppInput* _end = nullptr;
    AppInput* _duration = nullptr;
    ThemedLabel* _line = nullptr;
    AppButton* _toggle = nullptr;
    AppInput* _note = nullptr;
    FormActions* _actions = nullptr;
};

} // namespace tolvik
