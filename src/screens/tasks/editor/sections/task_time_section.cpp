#include "screens/tasks/editor/sections/task_time_section.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/time_tracking/tracked_time_text.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/team_providers.h"
#include "providers/time_tracking/cached_week_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_form_parts.h"
#include "screens/time_tracking/time_prompts.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/time_tracking/task_time_blocks.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kTimeStartGlyph = 0xE13C; // play
const QString kFormKind = QStringLiteral("form");
const QString kRowKind = QStringLiteral("row");

bool zeroCandidate(const TimeEntry& entry)
{
    return entry.isCandidate() && entry.minutes == 0;
}

QFont timeTotalFont()
{
    return AppleTypography::role(400, 12).toFont();
}

} // namespace

namespace {

bool timeRunShown(const TimeRun& run, const std::optional<QString>& userId, Instant now)
{
    if (run.entries().empty())
        return false;
    const TimeEntry& last = run.entries().back();
    const bool ownLiveTracked = run.isRunning() && last.fromTracker() && userId && last.userId == *userId;
    if (!run.isFinished(now) && !ownLiveTracked)
        return false;
    return !std::all_of(run.entries().begin(), run.entries().end(), zeroCandidate);
}

template <typename Runs, typename Deref>
qint64 timeTotalOver(const std::vector<TimeEntry>& entries, const std::optional<TimeEntry>& tracking,
                     const Runs& shown, Deref deref, const QString& taskId, Instant now)
{
    const TimeRun* live = nullptr;
    if (tracking) {
        for (const auto& item : shown) {
            const TimeRun& run = deref(item);
            if (run.holds(*tracking)) {
                live = &run;
                break;
            }
        }
    }
    qint64 total = 0;
    for (const TimeEntry& entry : entries) {
        if (entry.running || zeroCandidate(entry) || (live && live->holds(entry)))
            continue;
        total += entry.minutesFor(taskId);
    }
    if (live)
        total += tracking->clockMinutes(now);
    return total;
}

} // namespace

std::vector<TimeRun> shownTimeRuns(const std::vector<TimeEntry>& entries, const std::optional<QString>& userId, Instant now)
{
    std::vector<TimeRun> shown;
    for (TimeRun& run : groupTimeRuns(entries)) {
        if (timeRunShown(run, userId, now))
            shown.push_back(std::move(run));
    }
    return shown;
}

qint64 taskTimeTotal(const std::optional<std::vector<TimeEntry>>& entries, bool partial, qint64 trackedMinutes,
                     const std::optional<TimeEntry>& tracking, const std::vector<TimeRun>& shown,
                     const QString& taskId, Instant now)
{
    if (!entries || partial)
        return trackedMinutes;
    return timeTotalOver(*entries, tracking, shown, [](const TimeRun& run) -> const TimeRun& { return run; }, taskId, now);
}

bool TaskTimeRuns::update(const QList<TimeEntry>* list)
{
    if (!list) {
        const bool had = _source.has_value();
        _source.reset();
        _entries.clear();
        _runs.clear();
        return had;
    }
    // The store replaces the list on every change, so a shared one is the same content.
    if (_source && _source->isSharedWith(*list))
        return false;
    _source = *list;
    _entries.assign(list->cbegin(), list->cend());
    _runs = groupTimeRuns(_entries);
    return true;
}

std::vector<const TimeRun*> TaskTimeRuns::shown(const std::optional<QString>& userId, Instant now) const
{
    std::vector<const TimeRun*> shown;
    for (const TimeRun& run : _runs) {
        if (timeRunShown(run, userId, now))
            shown.push_back(&run);
    }
    return shown;
}

qint64 TaskTimeRuns::total(bool partial, qint64 trackedMinutes, const std::optional<TimeEntry>& tracking,
                           const std::vector<const TimeRun*>& shown, const QString& taskId, Instant now) const
{
    if (!_source || partial)
        return trackedMinutes;
    return timeTotalOver(_entries, tracking, shown, [](const TimeRun* run) -> const TimeRun& { return *run; }, taskId, now);
}

// What one build of the section reads from the store.
struct TaskTimeSection::View
{
    const QList<TimeEntry>* entries = nullptr;
    bool loading = false;
    bool busy = false;
    bool partial = false;
    std::optional<TimeEntry> running;
    std::optional<TimeEntry> tracking;
    std::optional<TimeEntry> paused;
    std::optional<TaskEarnings> earnings;
    std::optional<QString> readError;
    bool offline = false;
    bool operator==(const View&) const = default;
};

class TaskTimeSection::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(TaskTimeSection* section) : _section(section) {}

    QString rowKind(const QString& key) const override
    {
        return _section->_editingRunId == key ? kFormKind : kRowKind;
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == kFormKind) {
            auto* holder = new QWidget(parent);
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 4, 0, 4);
            return holder;
        }
        auto* row = new EntryRow(parent);
        TaskTimeSection* section = _section;
        const auto keyOf = [section, row] { return section->_rows->keyForRow(row); };
        QObject::connect(row, &EntryRow::editRequested, section, [section, keyOf] { section->editRun(keyOf()); });
        QObject::connect(row, &EntryRow::deleteRequested, section,
                         [section, keyOf] { spawn(section->deleteRun(keyOf()), "time.section.delete"); });
        QObject::connect(row, &EntryRow::pausesToggled, section, [section, keyOf] {
            const QString key = keyOf();
            section->_showPauses[key] = !section->_showPauses.value(key);
            section->_editingPause.remove(key);
            section->_rows->keyChanged(key);
        });
        QObject::connect(row, &EntryRow::pauseEditRequested, section, [section, keyOf](const TimeRunPause& pause) {
            const QString key = keyOf();
            section->_editingPause[key] = pause.entryId;
            section->_rows->keyChanged(key);
        });
        return row;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        if (auto* entryRow = dynamic_cast<EntryRow*>(row)) {
            _section->bindRow(entryRow, key);
            return;
        }
        QWidget* form = _section->rowForm(key);
        if (form && form->parentWidget() != row)
            row->layout()->addWidget(form);
    }

private:
    TaskTimeSection* _section;
};

TaskTimeSection::TaskTimeSection(StateContainer& state, Inputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _clock(windowClock(state)), _scheduler(windowScheduler(state)), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("taskTimeSection"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _bodyTotal = new ThemedLabel(QString(), [] { return timeTotalFont(); }, [] { return currentTokens().ink(40); });
    _bodyTotal->setObjectName(QStringLiteral("task-time-total"));
    column->addWidget(_bodyTotal);
    _liveColumn = new QVBoxLayout;
    _liveColumn->setSpacing(8);
    column->addLayout(_liveColumn);
    _teammates = new QWidget;
    auto* teammates = new QVBoxLayout(_teammates);
    teammates->setContentsMargins(0, 0, 0, 0);
    teammates->setSpacing(2);
    column->addWidget(_teammates);
    _spinner = new AppSpinner(AppSpinnerSize::sm);
    column->addWidget(_spinner, 0, Qt::AlignLeft);
    _empty = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                             [] { return currentTokens().color(ColorRole::TextSecondary); });
    _empty->setObjectName(QStringLiteral("task-time-empty"));
    _empty->setWordWrap(true);
    column->addWidget(_empty);
    _loadError = new TaskSectionError(QStringLiteral("Couldn't load this task's time."));
    connect(_loadError, &TaskSectionError::retryRequested, this, [this] {
        if (_openedOn)
            spawn(_openedOn->loadTask(_in.taskId), "time.section.retry");
    });
    column->addWidget(_loadError);

    _rows = new KeyedList;
    _rows->setObjectName(QStringLiteral("task-time-rows"));
    _rows->setFrameShape(QFrame::NoFrame);
    _rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _rows->setFixedHeight(0);
    _rows->setDelegate(std::make_unique<Rows>(this));
    // The page scrolls; the list is as tall as its rows.
    _rows->setOverscan(100'000);
    connect(_rows, &KeyedList::contentHeightChanged, this,
            [this](qint64 height) { _rows->setFixedHeight(static_cast<int>(height)); });
    column->addWidget(_rows);
    _rowsError = new ThemedLabel(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                                 [] { return currentTokens().color(ColorRole::TextSecondary); });
    _rowsError->setObjectName(QStringLiteral("task-time-read-error"));
    column->addWidget(_rowsError);
    _logColumn = new QVBoxLayout;
    column->addLayout(_logColumn);
    _logPill = new TaskSectionAddPill(QStringLiteral("Log time"));
    _logPill->setObjectName(QStringLiteral("task-time-log"));
    connect(_logPill, &AppInteraction::tapped, this, [this] { openLogForm(); });
    _logColumn->addWidget(_logPill, 0, Qt::AlignLeft);
    _earnings = new EarningsPanel;
    column->addWidget(_earnings);

    _frame = new TaskSection(QStringLiteral("Time"), body);
    _trailing = new QWidget;
    auto* trailing = new QHBoxLayout(_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    _headerTotal = new ThemedLabel(QString(), [] { return timeTotalFont(); }, [] { return currentTokens().ink(40); });
    _headerTotal->setObjectName(QStringLiteral("task-time-header-total"));
    trailing->addWidget(_headerTotal);
    _start = new TaskSectionSoftButton(QStringLiteral("Start timer"));
    _start->setObjectName(QStringLiteral("task-time-start"));
    _start->setIcon(kTimeStartGlyph);
    connect(_start, &AppInteraction::tapped, this, [this] { spawn(startTimer(), "time.section.start"); });
    trailing->addWidget(_start);
    _frame->setTrailing(_trailing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_frame);

    _userId = _state.read(walletUserIdProvider).state();
    listen(_state.read(walletUserIdProvider), this, [this](const std::optional<QString>& id) {
        _userId = id;
        render();
    });
    if (_in.teamId) {
        auto& team = _state.read(teamDetailProvider(*_in.teamId));
        _teamChanges = listen(team, this, [this](const auto&) { render(); });
    }
    // A resumed application may have missed changes.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
        if (appState == Qt::ApplicationActive)
            load();
    });
    bindStore();
}

TaskTimeSection::~TaskTimeSection()
{
    _liveTick.cancel();
    if (_openedOn)
        _openedOn->close(_in.taskId);
}

void TaskTimeSection::bindStore()
{
    TimeTrackingNotifier& store = _state.read(timeTrackingProvider);
    if (_openedOn == &store)
        return;
    if (_openedOn)
        _openedOn->close(_in.taskId);
    disconnect(_storeChanges);
    disconnect(_storeGone);
    _openedOn = &store;
    store.open(_in.taskId);
    _storeChanges = listen(store, this, [this](const TimeTrackingState&) { render(); });
    // A replaced store (another user, service or cache): bind the new one once the old has gone.
    _storeGone = connect(&store, &StateNotifierBase::disposing, this, [this] {
        _openedOn = nullptr;
        QTimer::singleShot(0, this, [this] {
            bindStore();
            render();
        });
    });
    loadAfterBuild();
    render();
}

void TaskTimeSection::load()
{
    if (!_openedOn)
        return;
    spawn(_openedOn->loadTask(_in.taskId), "time.section.loadTask");
    spawn(_openedOn->loadEarnings(_in.taskId), "time.section.loadEarnings");
}

void TaskTimeSection::loadAfterBuild()
{
    QPointer<TaskTimeSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

void TaskTimeSection::setInputs(Inputs inputs)
{
    const bool otherTask = inputs.taskId != _in.taskId;
    const bool otherTeam = inputs.teamId != _in.teamId;
    if (otherTask && _openedOn) {
        _openedOn->close(_in.taskId);
        _openedOn->open(inputs.taskId);
    }
    _in = std::move(inputs);
    if (otherTeam) {
        disconnect(_teamChanges);
        if (_in.teamId)
            _teamChanges = listen(_state.read(teamDetailProvider(*_in.teamId)), this, [this](const auto&) { render(); });
    }
    if (otherTask) {
        _logging = false;
        _editingRunId.reset();
        _stoppedEntry.reset();
        _showPauses.clear();
        _editingPause.clear();
        for (QWidget* shown : std::initializer_list<QWidget*>{_logForm, _prompt, _running, _paused}) {
            if (shown)
                shown->deleteLater();
        }
        _logForm = nullptr;
        _prompt = nullptr;
        _running = nullptr;
        _paused = nullptr;
        _rows->setKeys({});
        loadAfterBuild();
    }
    render();
}

TaskTimeSection::View TaskTimeSection::currentView() const
{
    View view;
    if (!_openedOn)
        return view;
    const TimeTrackingState& s = _openedOn->state();
    const Instant now = _clock.now();
    if (const auto it = s.entriesByTask.find(_in.taskId); it != s.entriesByTask.end())
        view.entries = &it->second;
    view.loading = s.loadingTasks.contains(_in.taskId);
    view.busy = s.busyTasks.contains(_in.taskId);
    view.partial = s.partialTasks.contains(_in.taskId);
    view.running = s.runningFor(_in.taskId);
    view.tracking = s.trackingFor(_in.taskId);
    view.paused = s.pausedFor(_in.taskId, now);
    if (const auto it = s.earningsByTask.find(_in.taskId); it != s.earningsByTask.end())
        view.earnings = it->second;
    if (const auto it = s.taskReadErrors.find(_in.taskId); it != s.taskReadErrors.end())
        view.readError = it->second;
    view.offline = s.offlineTasks.contains(_in.taskId);
    return view;
}

bool TaskTimeSection::wide() const
{
    return width() >= kWideWidth;
}

QString TaskTimeSection::nameOf(const QString& userId) const
{
    if (_userId && userId == *_userId)
        return QStringLiteral("You");
    if (_in.teamId && _state.contains(teamDetailProvider(*_in.teamId))) {
        const auto& detail = _state.read(teamDetailProvider(*_in.teamId)).state();
        if (detail.value) {
            for (const TeamMember& member : detail.value->members) {
                if (member.userId == userId)
                    return member.displayName && !member.displayName->isEmpty() ? *member.displayName
                                                                                : QStringLiteral("A teammate");
            }
        }
    }
    return QStringLiteral("A teammate");
}

bool TaskTimeSection::rowCanAct(const TimeRun& run) const
{
    const TimeEntry& last = run.entries().back();
    if (!_in.canEdit || !_userId || last.userId != *_userId || !last.endedAt)
        return false;
    for (const TimeEntry& agent : run.agents()) {
        if (agent.running)
            return false;
    }
    for (const TimeEntry& entry : run.entries()) {
        if (entry.id.startsWith(QLatin1String("pending:")))
            return false;
    }
    return true;
}

void TaskTimeSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (wide() != _lastWide)
        render();
}

void TaskTimeSection::render()
{
    const View view = currentView();
    const Instant now = _clock.now();
    _lastWide = wide();
    _grouped.update(view.entries);
    const std::vector<const TimeRun*> shown = _grouped.shown(_userId, now);
    const qint64 total = _grouped.total(view.partial, _in.trackedMinutes, view.tracking, shown, _in.taskId, now);
    const QString totalText = total >= 1 ? formatTrackedDuration(total) + QStringLiteral(" total") : QString();
    _headerTotal->setText(totalText);
    _headerTotal->setVisible(_lastWide && total >= 1);
    _bodyTotal->setText(totalText);
    _bodyTotal->setVisible(!_lastWide && total >= 1);

    const bool sessionRunning = view.running && view.running->fromSession();
    _start->setVisible(_in.canEdit && !view.tracking && !view.paused && (!view.running || sessionRunning));
    _start->setBusy(view.busy);

    renderLive(view);

    // People working now: every running entry of someone else, first seen first.
    QStringList working;
    if (_grouped.loaded()) {
        for (const TimeEntry& entry : _grouped.entries()) {
            if (entry.running && (!_userId || entry.userId != *_userId) && !working.contains(entry.userId))
                working.push_back(entry.userId);
        }
    }
    QLayout* teammates = _teammates->layout();
    while (QLayoutItem* item = teammates->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _teammateNames.clear();
    for (const QString& id : working) {
        auto* line = new TeammateTracking(nameOf(id), _teammates);
        _teammateNames.push_back(line->text());
        teammates->addWidget(line);
    }
    _teammates->setVisible(!working.isEmpty());

    const bool neverLoaded = !_grouped.loaded();
    _spinner->setVisible(view.loading && neverLoaded);
    const bool failedEmpty = neverLoaded && view.readError && !view.loading;
    _loadError->setVisible(failedEmpty);
    const bool quiet = shown.empty() && !view.running && !view.tracking && !view.paused && working.isEmpty();
    _empty->setVisible(!(view.loading && neverLoaded) && !failedEmpty && quiet);
    // Offline with nothing kept from an earlier read: no list to show, and nothing failed.
    if (neverLoaded && view.offline)
        _empty->setText(QStringLiteral("Offline"));
    else
        _empty->setText(total < 1 ? QStringLiteral("Nothing tracked against this task yet.")
                                  : formatTrackedDuration(total) + QStringLiteral(" tracked against this task."));
    _rowsError->setVisible(!neverLoaded && view.readError.has_value());
    _rowsError->setText(view.readError.value_or(QString()));

    _tracking = view.tracking;
    _runsByKey.clear();
    QStringList keys;
    for (const TimeRun* run : shown) {
        const QString key = run->entries().front().id;
        keys.push_back(key);
        _runsByKey.emplace(key, run);
    }
    if (_editingRunId && !_runsByKey.contains(*_editingRunId))
        _editingRunId.reset();
    _rows->setKeys(keys);
    _rows->keysChanged(keys);

    _logPill->setVisible(_in.canEdit && !_logging);
    if (_logging && !_logForm && _openedOn) {
        LogTimeFormInputs inputs;
        inputs.taskId = _in.taskId;
        inputs.teamId = _in.teamId;
        QPointer<TaskTimeSection> self(this);
        inputs.onDone = [self] {
            if (!self)
                return;
            self->_logging = false;
            if (self->_logForm)
                self->_logForm->deleteLater();
            self->_logForm = nullptr;
            self->render();
        };
        _logForm = new LogTimeForm(*_openedOn, std::move(inputs));
        _logColumn->insertWidget(0, _logForm);
    } else if (!_logging && _logForm) {
        _logForm->deleteLater();
        _logForm = nullptr;
    }

    _earnings->setEarnings(view.earnings, [this](const QString& id) { return nameOf(id); }, _userId);
    updateLiveTick(view);
}

void TaskTimeSection::renderLive(const View& view)
{
    if (_stoppedEntry) {
        if (_running)
            _running->deleteLater();
        if (_paused)
            _paused->deleteLater();
        _running = nullptr;
        _paused = nullptr;
        if (!_prompt && _openedOn) {
            QPointer<TaskTimeSection> self(this);
            _prompt = new StopNotePrompt(*_openedOn, *_stoppedEntry, _in.taskId, [self] {
                if (!self)
                    return;
                self->_stoppedEntry.reset();
                if (self->_prompt)
                    self->_prompt->deleteLater();
                self->_prompt = nullptr;
                self->render();
            });
            _liveColumn->addWidget(_prompt);
        }
        return;
    }
    if (_prompt) {
        _prompt->deleteLater();
        _prompt = nullptr;
    }
    const std::optional<TimeEntry>& live = view.running ? view.running : view.tracking;
    if (live) {
        if (!_running) {
            _running = new RunningBlock(_clock, _scheduler);
            connect(_running, &RunningBlock::stopRequested, this, [this] {
                if (currentView().running)
                    spawn(stopTimer(), "time.section.stop");
            });
            connect(_running, &RunningBlock::pauseRequested, this, [this] { spawn(pauseTimer(), "time.section.pause"); });
            connect(_running, &RunningBlock::switchRequested, this,
                    [this] { spawn(switchToManual(), "time.section.switch"); });
            _liveColumn->insertWidget(0, _running);
        }
        const bool timer = view.running.has_value();
        const bool canPause = timer && live->source == QLatin1String("timer");
        const bool canSwitch = _in.canEdit && (timer ? live->isCandidate() : live->source == QLatin1String("activity"));
        _running->setValues(*live, _in.taskTitle, _in.taskId, view.busy, canPause, canSwitch);
    } else if (_running) {
        _running->deleteLater();
        _running = nullptr;
    }
    if (!view.running && view.paused) {
        if (!_paused) {
            _paused = new PausedBlock;
            connect(_paused, &PausedBlock::resumeRequested, this, [this] { spawn(startTimer(), "time.section.resume"); });
            connect(_paused, &PausedBlock::stopRequested, this, [this] { spawn(stopTimer(), "time.section.stop"); });
            _liveColumn->addWidget(_paused);
        }
        _paused->setValues(*view.paused, _in.taskTitle, _in.taskId, view.busy);
    } else if (_paused) {
        _paused->deleteLater();
        _paused = nullptr;
    }
}

void TaskTimeSection::updateLiveTick(const View& view)
{
    if (!view.tracking) {
        _liveTick.cancel();
        return;
    }
    if (_liveTick.isActive())
        return;
    QPointer<TaskTimeSection> self(this);
    _liveTick = _scheduler.periodic(kLiveTickMs, [self] {
        if (self && self->isVisible())
            self->render();
    });
}

void TaskTimeSection::bindRow(EntryRow* row, const QString& key)
{
    const auto it = _runsByKey.find(key);
    if (it == _runsByKey.end())
        return;
    const TimeRun& run = *it->second;
    EntryRowValues values;
    values.run = run;
    values.tracking = _tracking;
    values.taskId = _in.taskId;
    values.personName = nameOf(run.entries().back().userId);
    values.canAct = rowCanAct(run);
    values.showPauses = _showPauses.value(key);
    values.now = _clock.now();
    QWidget* editor = nullptr;
    if (const auto pause = _editingPause.constFind(key); pause != _editingPause.constEnd() && _openedOn) {
        values.editingPauseId = *pause;
        for (const TimeRunPause& candidate : run.pauses()) {
            if (candidate.entryId != *pause)
                continue;
            QPointer<TaskTimeSection> self(this);
            editor = new PauseEditor(*_openedOn, run, candidate, [self, key] {
                if (!self)
                    return;
                self->_editingPause.remove(key);
                self->_rows->keyChanged(key);
            });
        }
    }
    row->setValues(values, editor);
}

QWidget* TaskTimeSection::rowForm(const QString& key)
{
    QWidget* holder = _rows->rowForKey(key);
    if (holder) {
        if (auto* form = holder->findChild<LogTimeForm*>())
            return form;
    }
    const auto it = _runsByKey.find(key);
    if (it == _runsByKey.end() || !_openedOn)
        return nullptr;
    const TimeRun& run = *it->second;
    LogTimeFormInputs inputs;
    inputs.taskId = _in.taskId;
    inputs.teamId = _in.teamId;
    inputs.run = run;
    TimeEntry entry = run.entries().back();
    entry.startedAt = run.entries().front().startedAt;
    inputs.entry = run.entries().size() == 1 ? run.entries().front() : entry;
    QPointer<TaskTimeSection> self(this);
    inputs.onDone = [self, key] {
        if (!self || self->_editingRunId != key)
            return;
        self->_editingRunId.reset();
        self->_rows->setKeepAlive(key, false);
        // The row's kind changes back: make it anew.
        self->_rows->removeKeys({key});
        self->render();
    };
    return new LogTimeForm(*_openedOn, std::move(inputs));
}

LogTimeForm* TaskTimeSection::editForm() const
{
    if (!_editingRunId)
        return nullptr;
    QWidget* holder = _rows->rowForKey(*_editingRunId);
    return holder ? holder->findChild<LogTimeForm*>() : nullptr;
}

void TaskTimeSection::editRun(const QString& key)
{
    if (!_runsByKey.contains(key))
        return;
    _logging = false;
    if (_editingRunId && *_editingRunId != key) {
        const QString previous = *_editingRunId;
        _editingRunId.reset();
        _rows->removeKeys({previous});
    }
    _editingRunId = key;
    // The row turns into a form: a row of another kind.
    _rows->removeKeys({key});
    _rows->setKeepAlive(key, true);
    render();
}

void TaskTimeSection::openLogForm()
{
    if (_editingRunId) {
        const QString previous = *_editingRunId;
        _editingRunId.reset();
        _rows->setKeepAlive(previous, false);
        _rows->removeKeys({previous});
    }
    _logging = true;
    render();
}

QCoro::Task<void> TaskTimeSection::runCommand(std::function<QCoro::Task<void>()> command)
{
    // Found before the command runs, so the sentence still shows if the section has gone.
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    try {
        co_await command();
    } catch (...) {
        if (host) {
            SnackBarRequest request;
            request.text = TimeTrackingNotifier::errorSentence(std::current_exception());
            request.durationMs = 4000;
            request.tone = SnackBarTone::failure;
            host->show(request);
        }
    }
}

QCoro::Task<void> TaskTimeSection::startTimer()
{
    QPointer<TimeTrackingNotifier> store = _openedOn;
    const QString taskId = _in.taskId;
    const std::optional<QString> teamId = _in.teamId;
    auto body = [store, taskId, teamId]() -> QCoro::Task<void> {
        if (store)
            co_await store->start(taskId, teamId);
    };
    co_await runCommand(std::move(body));
}

QCoro::Task<void> TaskTimeSection::pauseTimer()
{
    QPointer<TimeTrackingNotifier> store = _openedOn;
    const QString taskId = _in.taskId;
    auto callback = [store, taskId]() -> QCoro::Task<void> {
        if (store)
            co_await store->pause(taskId);
    };
    co_await runCommand(std::move(callback));
}

QCoro::Task<void> TaskTimeSection::switchToManual()
{
    QPointer<TimeTrackingNotifier> store = _openedOn;
    const QString taskId = _in.taskId;
    const std::optional<QString> teamId = _in.teamId;
    auto step = [store, taskId, teamId]() -> QCoro::Task<void> {
        if (store)
            co_await store->switchToManual(taskId, teamId);
    };
    co_await runCommand(std::move(step));
}

QCoro::Task<void> TaskTimeSection::stopTimer()
{
    QPointer<TaskTimeSection> self(this);
    QPointer<TimeTrackingNotifier> store = _openedOn;
    const QString taskId = _in.taskId;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    auto work = [self, store, taskId, host]() -> QCoro::Task<void> {
        if (!store)
            co_return;
        const StopResult result = co_await store->stop(taskId);
        if (!self)
            co_return;
        if (result.entry) {
            self->_stoppedEntry = result.entry;
            self->render();
        } else if (result.discarded && host) {
            SnackBarRequest request;
            request.text = QStringLiteral("Under a minute, so nothing was logged.");
            request.durationMs = 4000;
            host->show(request);
        }
    };
    co_await runCommand(std::move(work));
}

QCoro::Task<void> TaskTimeSection::deleteRun(QString key)
{
    const auto it = _runsByKey.find(key);
    if (it == _runsByKey.end() || !_openedOn)
        co_return;
    QPointer<TimeTrackingNotifier> store = _openedOn;
    const TimeEntry last = it->second->entries().back();
    const std::optional<QString> actingUser = _userId;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    auto job = [store, last, actingUser, host]() -> QCoro::Task<void> {
        if (!store)
            co_return;
        const DeleteResult result = co_await store->deleteEntry(last);
        if (!host)
            co_return;
        const QString message = QStringLiteral("Deleted ") + formatTrackerSeconds(result.deletedSeconds);
        if (!result.undo || !actingUser) {
            SnackBarRequest request;
            request.text = message;
            request.durationMs = 4000;
            host->show(request);
            co_return;
        }
        const QString token = *result.undo;
        const QString user = *actingUser;
        showUndoSnackBar(host, message, [store, token, user]() -> QCoro::Task<std::optional<QString>> {
            if (!store)
                co_return TimeUndoExpired::message();
            try {
                co_await store->undoDelete(token, user, nullptr);
            } catch (...) {
                co_return TimeTrackingNotifier::errorSentence(std::current_exception());
            }
            co_return std::nullopt;
        });
    };
    co_await runCommand(std::move(job));
}

QString TaskTimeSection::totalText() const
{
    return _lastWide ? _headerTotal->text() : _bodyTotal->text();
}

bool TaskTimeSection::totalInHeader() const
{
    return _headerTotal->isVisibleTo(_trailing) && !_headerTotal->text().isEmpty();
}

QString TaskTimeSection::emptyText() const
{
    return _empty->isVisibleTo(this) ? _empty->text() : QString();
}

QString TaskTimeSection::readErrorText() const
{
    return _rowsError->isVisibleTo(this) ? _rowsError->text() : QString();
}

QStringList TaskTimeSection::rowKeys() const
{
    QStringList keys;
    for (int i = 0; i < _rows->count(); ++i)
        keys.push_back(_rows->keyAt(i));
    return keys;
}

EntryRow* TaskTimeSection::rowFor(const QString& key) const
{
    return dynamic_cast<EntryRow*>(_rows->rowForKey(key));
}

QStringList TaskTimeSection::teammateNames() const
{
    return _teammateNames;
}

} // namespace tolvik
