#pragma once

#include "models/time_tracking/time_run.h"
#include "models/time_tracking/week_report.h"
#include "utils/time/clock.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class Clock;
class RunPauseList;
class RunPauseToggle;
class TagPill;
class ThemedLabel;

// The user's running timer or live tracked block of a task: the worked clock ticking each second,
// the note or the task's title, how it is counted, and the buttons the section offers.
class RunningBlock : public QWidget
{
    Q_OBJECT

public:
    RunningBlock(Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr);
    ~RunningBlock() override;

    // `stoppable` false: no Stop (a terminal session or a tracked block).
    void setValues(const TimeEntry& entry, const QString& taskTitle, const QString& taskId, bool busy, bool canPause,
                   bool canSwitch);

    QString clockText() const { return _clockText; }
    QString noteText() const;
    QString sourceText() const;
    AppButton* stopButton() const { return _stop; }
    AppButton* pauseButton() const { return _pause; }
    AppButton* switchButton() const { return _switch; }
    // The shown buttons, left to right.
    QList<AppButton*> shownButtons() const;
    bool ticking() const { return _tick.isActive(); }

Q_SIGNALS:
    void stopRequested();
    void pauseRequested();
    void switchRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void refreshButtons();

    Clock& _clock;
    Scheduler& _scheduler;
    TimerHandle _tick;
    TimeEntry _entry;
    bool _busy = false;
    bool _pausing = false;
    bool _switching = false;
    QString _clockText;
    QLabel* _clockLabel = nullptr;
    ThemedLabel* _note = nullptr;
    ThemedLabel* _source = nullptr;
    AppButton* _switch = nullptr;
    AppButton* _pause = nullptr;
    AppButton* _stop = nullptr;
};

// A timer paused on the task: "Paused", the worked clock, since when, and Resume and Stop.
class PausedBlock : public QWidget
{
    Q_OBJECT

public:
    explicit PausedBlock(QWidget* parent = nullptr);

    void setValues(const TimeEntry& entry, const QString& taskTitle, const QString& taskId, bool busy);
    QString clockText() const;
    QString lineText() const;
    AppButton* resumeButton() const { return _resume; }
    AppButton* stopButton() const { return _stop; }

Q_SIGNALS:
    void resumeRequested();
    void stopRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshButtons();

    bool _busy = false;
    bool _resuming = false;
    QLabel* _clock = nullptr;
    ThemedLabel* _line = nullptr;
    AppButton* _resume = nullptr;
    AppButton* _stop = nullptr;
};

// What an entry row shows of one run; the row's open pause list and pause editor are the
// owner's, so they stay with the run when rows are rebuilt.
struct EntryRowValues
{
    std::optional<TimeRun> run; // set before use
    std::optional<TimeEntry> tracking;
    QString taskId;
    QString personName;
    bool canAct = false;
    bool showPauses = false;
    std::optional<QString> editingPauseId;
    Instant now;
};

// One run of finished time: its minutes, its range, who and how, the pause toggle and list, the
// overlap line, the note and the "Entry actions" menu.
class EntryRow : public QWidget
{
    Q_OBJECT

public:
    explicit EntryRow(QWidget* parent = nullptr);

    // `editor` (taken over) stands for the pause being edited.
    void setValues(const EntryRowValues& values, QWidget* editor = nullptr);

    QString durationText() const;
    QString rangeText() const;
    QString whoText() const;
    QString overlapText() const;
    QString noteText() const;
    bool hasAgentTag() const;
    AppIconButton* actionsButton() const { return _actions; }
    RunPauseToggle* pauseToggle() const { return _toggle; }
    RunPauseList* pauseList() const { return _pauses; }

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void pausesToggled();
    void pauseEditRequested(const TimeRunPause& pause);

private:
    void openMenu();

    QLabel* _duration = nullptr;
    ThemedLabel* _range = nullptr;
    ThemedLabel* _who = nullptr;
    TagPill* _agent = nullptr;
    RunPauseToggle* _toggle = nullptr;
    ThemedLabel* _overlap = nullptr;
    ThemedLabel* _note = nullptr;
    RunPauseList* _pauses = nullptr;
    AppIconButton* _actions = nullptr;
    QWidget* _menu = nullptr;
};

// "@Name is working on this task".
class TeammateTracking : public QWidget
{
    Q_OBJECT

public:
    explicit TeammateTracking(const QString& name, QWidget* parent = nullptr);
    QString text() const;

private:
    ThemedLabel* _label;
};

// What the task's time earns, line by line, with its multiplier, total and payment.
class EarningsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit EarningsPanel(QWidget* parent = nullptr);

    // None or 0 minutes: the panel hides.
    void setEarnings(const std::optional<TaskEarnings>& earnings, const std::function<QString(const QString&)>& nameOf,
                     const std::optional<QString>& userId);
    // Each line as "label|detail|amount", then the notes.
    QStringList lineTexts() const { return _texts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
    QStringList _texts;
};

} // namespace tolvik
