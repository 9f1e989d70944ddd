#pragma once

#include "models/time_tracking/time_run.h"
#include "models/time_tracking/week_report.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_prompts.h"
#include "utils/time/clock.h"
#include "widgets/time_tracking/task_time_blocks.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppSpinner;
class KeyedList;
class StateContainer;
class TaskSection;
class TaskSectionAddPill;
class TaskSectionError;
class TaskSectionSoftButton;
class ThemedLabel;
class TimeTrackingNotifier;

// The rows the section shows for a task's entries: the finished runs, and the user's own live
// tracked run, leaving out runs made only of zero-minute candidates.
std::vector<TimeRun> shownTimeRuns(const std::vector<TimeEntry>& entries, const std::optional<QString>& userId, Instant now);
// The section's total: `trackedMinutes` until the list is fully loaded, else the countable minutes
// with a live tracked run counted by its clock.
qint64 taskTimeTotal(const std::optional<std::vector<TimeEntry>>& entries, bool partial, qint64 trackedMinutes,
                     const std::optional<TimeEntry>& tracking, const std::vector<TimeRun>& shown,
                     const QString& taskId, Instant now);

// A task's entries grouped into runs, kept while the store hands back the same list: the live
// tick then only recomputes what depends on the time.
class TaskTimeRuns
{
public:
    // Takes the store's list for the task (none: never loaded); true when it regrouped.
    bool update(const QList<TimeEntry>* list);
    bool loaded() const { return _source.has_value(); }
    const std::vector<TimeEntry>& entries() const { return _entries; }
    std::vector<const TimeRun*> shown(const std::optional<QString>& userId, Instant now) const;
    qint64 total(bool partial, qint64 trackedMinutes, const std::optional<TimeEntry>& tracking,
                 const std::vector<const TimeRun*>& shown, const QString& taskId, Instant now) const;

private:
    std::optional<QList<TimeEntry>> _source;
    std::vector<TimeEntry> _entries;
    std::vector<TimeRun> _runs;
};

// "Time" of the task page: who works on the task now, the user's running, tracked or paused
// timer with its controls, one row per run of finished time, logging by hand and the earnings.
// Everything comes from the window's time store; every action is one of its commands.
class TaskTimeSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideWidth = 480;
    static constexpr qint64 kLiveTickMs = 30'000;

    struct Inputs
    {
        QString taskId;
        QString taskTitle;
        std::optional<QString> teamId;
        qint64 trackedMinutes = 0;
        bool canEdit = false;
    };

    TaskTimeSection(StateContainer& state, Inputs inputs, QWidget* parent = nullptr);
    ~TaskTimeSection() override;

    // The page's newer inputs; another task closes the open forms and the note prompt.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return _in; }

    bool wide() const;
    QString totalText() const;
    bool totalInHeader() const;
    // The muted line of an empty body, or none.
    QString emptyText() const;
    QString readErrorText() const;
    QStringList rowKeys() const;
    EntryRow* rowFor(const QString& key) const;
    RunningBlock* runningBlock() const { return _running; }
    PausedBlock* pausedBlock() const { return _paused; }
    StopNotePrompt* notePrompt() const { return _prompt; }
    LogTimeForm* logForm() const { return _logForm; }
    LogTimeForm* editForm() const;
    TaskSectionSoftButton* startButton() const { return _start; }
    TaskSectionAddPill* logPill() const { return _logPill; }
    EarningsPanel* earningsPanel() const { return _earnings; }
    TaskSectionError* loadError() const { return _loadError; }
    QStringList teammateNames() const;
    bool liveTicking() const { return _liveTick.isActive(); }
    TaskSection* frame() const { return _frame; }

    QString nameOf(const QString& userId) const;

    // The commands, each reporting its failure's sentence in a snack bar.
    [[nodiscard]] QCoro::Task<void> startTimer();
    [[nodiscard]] QCoro::Task<void> pauseTimer();
    [[nodiscard]] QCoro::Task<void> stopTimer();
    [[nodiscard]] QCoro::Task<void> switchToManual();
    // Deletes the row's whole run and offers Undo while the server gave a token.
    [[nodiscard]] QCoro::Task<void> deleteRun(QString key);
    void editRun(const QString& key);
    void openLogForm();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;
    struct View;

    void bindStore();
    void load();
    void loadAfterBuild();
    void render();
    void renderLive(const View& view);
    void renderRows(const View& view);
    void updateLiveTick(const View& view);
    View currentView() const;
    bool rowCanAct(const TimeRun& run) const;
    [[nodiscard]] QCoro::Task<void> runCommand(std::function<QCoro::Task<void>()> command);
    void bindRow(EntryRow* row, const QString& key);
    QWidget* rowForm(const QString& key);

    StateContainer& _state;
    Clock& _clock;
    Scheduler& _scheduler;
    Inputs _in;
    QPointer<TimeTrackingNotifier> _openedOn;
    QMetaObject::Connection _storeChanges;
    QMetaObject::Connection _storeGone;
    QMetaObject::Connection _teamChanges;
    TimerHandle _liveTick;
    bool _logging = false;
    std::optional<QString> _editingRunId;
    std::optional<TimeEntry> _stoppedEntry;
    std::optional<QString> _userId;
    // Per run, by its first entry's id: the open pause list and the pause being edited.
    QHash<QString, bool> _showPauses;
    QHash<QString, QString> _editingPause;
    TaskTimeRuns _grouped;
    std::map<QString, const TimeRun*> _runsByKey;
    std::optional<TimeEntry> _tracking;
    bool _lastWide = false;
    QStringList _teammateNames;

    TaskSection* _frame = nullptr;
    QWidget* _trailing = nullptr;
    ThemedLabel* _headerTotal = nullptr;
    TaskSectionSoftButton* _start = nullptr;
    ThemedLabel* _bodyTotal = nullptr;
    QVBoxLayout* _liveColumn = nullptr;
    QPointer<RunningBlock> _running;
    QPointer<PausedBlock> _paused;
    QPointer<StopNotePrompt> _prompt;
    QWidget* _teammates = nullptr;
    AppSpinner* _spinner = nullptr;
    ThemedLabel* _empty = nullptr;
    TaskSectionError* _loadError = nullptr;
    KeyedList* _rows = nullptr;
    ThemedLabel* _rowsError = nullptr;
    QVBoxLayout* _logColumn = nullptr;
    QPointer<LogTimeForm> _logForm;
    TaskSectionAddPill* _logPill = nullptr;
    EarningsPanel* _earnings = nullptr;
};

} // namespace tolvik
