#include "screens/calendar/calendar_pane.h"

#include "core/calendar/calendar_days.h"
#include "core/theme/theme_controller.h"
#include "core/calendar/calendar_duration.h"
#include "core/calendar/scheduling_labels.h"
#include "models/calendar/calendar_entry_labels.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_screen_rules.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/meetings/meeting_capture_controls.h"
#include "providers/meetings/meeting_capture_live.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/calendar/calendar_form_binding.h"
#include "screens/calendar/calendar_find_time.h"
#include "screens/calendar/calendar_linked_work.h"
#include "screens/calendar/calendar_pane_kit.h"
#include "screens/calendar/calendar_rsvp_bar.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/tasks/task_chat_panel.h"
#include "screens/calendar/calendar_refill.h"
#include "screens/calendar/calendar_settings_view.h"
#include "screens/calendar/calendar_wendo_bar.h"
#include "widgets/settings/settings_notes.h"
#include "utils/time/clock.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/calendar/calendar_new_entry_form.h"
#include "widgets/calendar/calendar_task_drag_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/work/linked_pane.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcCalendarPane, "tolvik.calendar.pane")

const QLoggingCategory& calendarPaneLog()
{
    return lcCalendarPane();
}

QWidget* paneHeading(const CalendarItem& item, Instant now)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-pane-heading"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = calendarPaneText(entryTitle(item));
    title->setWeight(QFont::DemiBold);
    column->addWidget(title);
    column->addWidget(calendarPaneText(entryWhen(item, now)));
    const QString subtitle = entrySubtitle(item);
    if (!subtitle.isEmpty())
        column->addWidget(calendarPaneText(subtitle, true));
    return box;
}

QWidget* paneTrackedNote(StateContainer& state, int seconds)
{
    if (seconds <= 0 || !state.read(isGamificationAvailableProvider).state())
        return nullptr;
    return calendarPaneText(QStringLiteral("Tracked ") + formatDuration(std::chrono::seconds(seconds)) +
                        QStringLiteral(" during this time, shown here instead of as a second entry."),
                    true);
}

LinkedPane* paneShell(const QString& title, QWidget* body, const std::function<void()>& onClose,
                      QList<QWidget*> actions = {}, QWidget* footer = nullptr)
{
    LinkedPaneConfig config;
    config.title = title;
    config.body = body;
    config.closable = onClose != nullptr;
    config.closeKey = QStringLiteral("calendar-pane-close");
    config.actions = std::move(actions);
    config.footer = footer;
    config.scrolls = true;
    auto* pane = new LinkedPane(std::move(config));
    if (onClose)
        QObject::connect(pane, &LinkedPane::closeRequested, pane, onClose);
    return pane;
}

std::optional<QString> paneTaskTitle(StateContainer& state, const std::optional<QString>& taskId)
{
    if (!taskId)
        return std::nullopt;
    for (const Task& task : state.read(taskProvider).state().tasks)
        if (task->id == *taskId)
            return task->title;
    return std::nullopt;
}

void paneOpenRoom(StateContainer& state, QWidget* from, const QString& roomId)
{
    spawn(openChatRoom(QPointer<RouterView>(routerViewAbove(from)), state, roomId), "open a room from the calendar");
}

void paneOpenTask(StateContainer& state, QWidget* from, const QString& taskId)
{
    spawn(openTaskFromChat(state, from, taskId), "open a task from the calendar");
}

} // namespace

// --- The pane -------------------------------------------------------------------------------

CalendarPane::CalendarPane(StateContainer& state, CalendarPaneActions actions, QWidget* parent)
    : QWidget(parent), _state(&state), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("calendar-pane"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    // The index lists running timers, their tasks' titles and the held recordings: rebuilt once a
    // turn when any of them changes.
    auto weekAgain = [this] {
        if (_shownKey != QLatin1String("week") || _weekRebuildQueued)
            return;
        _weekRebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            _weekRebuildQueued = false;
            if (_shownKey == QLatin1String("week"))
                rebuild();
        });
    };
    QObject::connect(&state.read(timeTrackingProvider), &StateNotifierBase::changed, this, weekAgain);
    QObject::connect(&state.read(taskProvider), &StateNotifierBase::changed, this, weekAgain);
    QObject::connect(&state.read(meetingCaptureHeldCountProvider), &StateNotifierBase::changed, this, weekAgain);
}

void CalendarPane::openLibraryMeetings()
{
    if (!_state)
        return;
    _state->read(libraryMainViewProvider).setState(LibraryMainView::meetings);
    _state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    if (RouterView* router = routerViewAbove(this))
        router->go(QStringLiteral("/documents"));
}

CalendarNewEntryForm* CalendarPane::form() const
{
    return _form.data();
}

void CalendarPane::setInputs(CalendarPaneInputs inputs)
{
    _inputs = std::move(inputs);
    const bool gamification = _state && _state->read(isGamificationAvailableProvider).state();
    const CalendarPaneKind kind = calendarPaneKind(_inputs.draft.has_value(), _inputs.settingsOpen, _inputs.selected, gamification);
    QString key;
    switch (kind) {
    case CalendarPaneKind::draft: key = QStringLiteral("draft"); break;
    case CalendarPaneKind::settings: key = QStringLiteral("settings"); break;
    case CalendarPaneKind::weekIndex: key = QStringLiteral("week"); break;
    default: key = calendarItemKey(*_inputs.selected); break;
    }
    if (key == QLatin1String("draft") && _shownKey == key && _form) {
        // The form is controlled: it takes the new value in place and keeps its focus.
        if (_form->draft() != *_inputs.draft)
            _form->setDraft(*_inputs.draft);
        _form->setSaving(_inputs.saving);
        if (_headerSave)
            qobject_cast<AppButton*>(_headerSave.data())->setLoading(_inputs.saving);
        return;
    }
    if (key == _shownKey && key != QLatin1String("week") && _shownItem == _inputs.selected)
        return;
    // The week index is built again only when what it lists changed (not on every turn of the
    // screen: a view switch or a key changes none of it).
    if (key == QLatin1String("week") && _shownKey == key && _shownWeek == _inputs.weekItems && _shownNow == _inputs.now
        && _shownGrid == _inputs.hasGrid && _shownNarrow == _inputs.narrow)
        return;
    _shownWeek = _inputs.weekItems;
    _shownNow = _inputs.now;
    _shownGrid = _inputs.hasGrid;
    _shownNarrow = _inputs.narrow;
    if (key != _shownKey)
        _dueFinderOpen = false;
    _shownKey = key;
    _shownItem = _inputs.selected;
    rebuild();
}

void CalendarPane::rebuild()
{
    if (!_state)
        return;
    delete _content;
    QWidget* pane = nullptr;
    if (_shownKey == QLatin1String("draft") && _inputs.draft) {
        pane = draftPane();
    } else if (_shownKey == QLatin1String("settings")) {
        pane = paneShell(QStringLiteral("Calendar settings"), new CalendarSettingsView(*_state), _actions.onClose);
    } else if (_shownKey == QLatin1String("week") || !_inputs.selected) {
        pane = weekIndex();
    } else if (const auto* meeting = std::get_if<CalendarMeetingItem>(&*_inputs.selected)) {
        pane = meetingPane(*meeting);
    } else if (const auto* call = std::get_if<CalendarCallItem>(&*_inputs.selected)) {
        pane = callPane(*call);
    } else if (const auto* due = std::get_if<CalendarDueItem>(&*_inputs.selected)) {
        pane = duePane(*due);
    } else if (const auto* tracked = std::get_if<CalendarTrackedItem>(&*_inputs.selected)) {
        pane = trackedPane(*tracked);
    }
    _content = pane;
    if (pane)
        _layout->addWidget(pane);
}

QWidget* CalendarPane::draftPane()
{
    auto* form = new CalendarNewEntryForm;
    form->setObjectName(QStringLiteral("calendar-new-entry"));
    form->setDraft(*_inputs.draft);
    form->setSaving(_inputs.saving);
    form->setShowActions(!_inputs.narrow);
    new CalendarNewEntryFormBinding(*_state, form);
    QObject::connect(form, &CalendarNewEntryForm::changed, this, [this](const EntryDraft& draft) {
        if (_actions.onDraftChanged)
            _actions.onDraftChanged(draft);
    });
    QObject::connect(form, &CalendarNewEntryForm::saveRequested, this, [this] {
        if (_actions.onSave)
            _actions.onSave();
    });
    QObject::connect(form, &CalendarNewEntryForm::cancelRequested, this, [this] {
        if (_actions.onCloseDraft)
            _actions.onCloseDraft();
    });
    _form = form;
    QList<QWidget*> actions;
    _headerSave = nullptr;
    if (_inputs.narrow) {
        auto* save = calendarPaneButton(saveLabel(*_inputs.draft), AppButtonVariant::primary);
        save->setObjectName(QStringLiteral("calendar-header-save"));
        save->setLoading(_inputs.saving);
        QObject::connect(save, &AppButton::tapped, this, [this] {
            if (_actions.onSave)
                _actions.onSave();
        });
        actions.append(save);
        _headerSave = save;
    }
    auto* bar = new CalendarWendoBar(*_state, CalendarWendoCalls::forWindow(*_state, this));
    bar->setDraft(*_inputs.draft);
    QObject::connect(form, &CalendarNewEntryForm::changed, bar, [bar](const EntryDraft& draft) { bar->setDraft(draft); });
    return paneShell(QStringLiteral("New"), form, _actions.onCloseDraft, actions, bar);
}

QWidget* CalendarPane::meetingPane(const CalendarMeetingItem& meeting)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(10);
    column->addWidget(paneHeading(meeting, _inputs.now));
    const auto& errors = _state->read(calendarProvider).state().entryErrors;
    const auto error = errors.constFind(meeting.id);
    if (isPendingEntryId(meeting.id)) {
        if (error == errors.constEnd()) {
            column->addWidget(calendarPaneText(QStringLiteral("Adding it…")));
        } else {
            column->addWidget(new SettingsFieldNote(QStringLiteral("Couldn't add it to your calendar: ") + *error, true));
            auto* discard = calendarPaneButton(QStringLiteral("Discard"), AppButtonVariant::outline);
            QPointer<CalendarNotifier> calendar(&_state->read(calendarProvider));
            QObject::connect(discard, &AppButton::tapped, this, [this, calendar, id = meeting.id] {
                if (calendar)
                    calendar->discardPending(id);
                if (_actions.onClose)
                    _actions.onClose();
            });
            column->addWidget(calendarPaneRow({discard}));
        }
        column->addStretch(1);
        return paneShell(QStringLiteral("New entry"), body, _actions.onClose);
    }
    // Known meetings show the meetings area's own details with the calendar's additions at the end;
    // the holder is refilled as the details arrive, and only when what it can show changes.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("calendar-meeting-pane"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    delete body;
    auto& details = _state->read(calendarMeetingDetailsProvider(meeting.id));
    auto shown = std::make_shared<std::optional<int>>();
    auto fill = [this, holderLayout, meeting, shown, guard = QPointer<ValueNotifier<CalendarMeetingDetails>>(&details)] {
        if (!guard || !_state)
            return;
        const CalendarMeetingDetails known = guard->state();
        const int kind = known.meeting ? 0 : known.loading ? 1 : 2;
        // The details panel follows the meetings state itself once it is shown.
        if (*shown == kind)
            return;
        *shown = kind;
        while (QLayoutItem* item = holderLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (known.meeting) {
            MeetingDetailsInputs inputs;
            inputs.meeting = *known.meeting;
            if (known.meeting->chatRoomId)
                if (const ChatRoom* room = _state->read(allRoomsProvider).state().find(*known.meeting->chatRoomId))
                    inputs.chatRoom = *room;
            inputs.currentUserId = calendarPaneUserId(*_state);
            inputs.extras = meetingExtras(meeting);
            inputs.onClose = _actions.onClose;
            holderLayout->addWidget(new MeetingDetailsPanel(*_state, std::move(inputs)));
            return;
        }
        auto* fallback = new QWidget;
        auto* column = new QVBoxLayout(fallback);
        column->setSpacing(10);
        column->addWidget(paneHeading(meeting, _inputs.now));
        if (known.loading) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md);
            spinner->setObjectName(QStringLiteral("calendar-meeting-loading"));
            column->addWidget(spinner, 0, Qt::AlignLeft);
        }
        column->addWidget(meetingExtras(meeting));
        column->addStretch(1);
        holderLayout->addWidget(paneShell(QStringLiteral("Meeting details"), fallback, _actions.onClose));
    };
    QObject::connect(&details, &StateNotifierBase::changed, holder, fill);
    fill();
    return holder;
}

QWidget* CalendarPane::meetingExtras(const CalendarMeetingItem& meeting)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-meeting-extras"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    auto* rule = new AppSectionDivider;
    rule->setObjectName(QStringLiteral("calendar-meeting-extras-rule"));
    column->addWidget(rule);
    const std::optional<QString> userId = calendarPaneUserId(*_state);
    if (asksForAnswer(meeting, userId))
        column->addWidget(new CalendarRsvpBar(*_state, meeting));
    const bool upcoming = meeting.endAt > _inputs.now && meeting.status != CalendarMeetingStatus::cancelled;
    const bool captureOpen = _state->read(isMeetingCaptureAvailableProvider).state();
    if (upcoming && captureOpen && recordsOnTheMac(meeting))
        column->addWidget(recordCaptureRow(meeting, userId));
    if (upcoming && captureOpen && meeting.source != CalendarSource::device) {
        auto* record = calendarPaneButton(QStringLiteral("Record in person"), AppButtonVariant::outline);
        record->setObjectName(QStringLiteral("calendar-record-in-person"));
        auto& live = _state->read(meetingCaptureLiveProvider);
        listen(live, record, [record](bool recording) { record->setEnabled(!recording); }, true);
        // The entry's own meeting: recorded as it, under its title, with no question where it goes.
        QObject::connect(record, &AppButton::tapped, record, [record, id = meeting.id, title = meeting.title] {
            MeetingCaptureControls::recordInPerson(record->window(), id, title);
        });
        column->addWidget(calendarPaneRow({record}));
        if (!meeting.recordCapture && !recordsOnTheMac(meeting))
            column->addWidget(calendarPaneText(QStringLiteral("Wendo won't record this one on this computer."), true));
    }
    if (meeting.held) {
        QString held = QStringLiteral("Held · ") + formatDuration(std::chrono::seconds(meeting.held->durationSeconds));
        if (meeting.held->recorded)
            held += QStringLiteral(" · recorded");
        column->addWidget(calendarPaneText(held));
        if (meeting.held->tasksMade > 0)
            column->addWidget(calendarPaneText(QString::number(meeting.held->tasksMade) + QStringLiteral(" tasks made in this meeting")));
        if (meeting.held->unnamedSpeakers > 0)
            column->addWidget(calendarPaneText(QString::number(meeting.held->unnamedSpeakers) +
                                       QStringLiteral(" voices to name before the notes are final")));
    }
    if (QWidget* note = paneTrackedNote(*_state, meeting.trackedSeconds))
        column->addWidget(note);
    if (meeting.roomId)
        column->addWidget(new CalendarLinkedWork(*_state, CalendarLinkedWork::Subject::room, *meeting.roomId));
    else if (meeting.task)
        column->addWidget(new CalendarLinkedWork(*_state, CalendarLinkedWork::Subject::task, meeting.task->id));
    return box;
}

QWidget* CalendarPane::recordCaptureRow(const CalendarMeetingItem& meeting, const std::optional<QString>& userId)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-record-capture"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = calendarPaneText(meeting.recordCapture ? QStringLiteral("<b>Notes on</b> · This computer offers to record it")
                                                : QStringLiteral("Wendo won't record this one on this computer."));
    line->setTextFormat(Qt::RichText);
    column->addWidget(line);
    if (mayChangeRecording(meeting, userId)) {
        auto* toggle = new AppSwitch;
        toggle->setSemanticLabel(QStringLiteral("Don't record this one"));
        toggle->setValueAtOnce(!meeting.recordCapture);
        QPointer<CalendarNotifier> calendar(&_state->read(calendarProvider));
        QObject::connect(toggle, &AppSwitch::toggled, toggle, [calendar, id = meeting.id](bool dontRecord) {
            if (calendar)
                spawn(calendar->setRecordCapture(id, !dontRecord), "change whether a meeting is recorded");
        });
        column->addWidget(calendarPaneRow({calendarPaneText(QStringLiteral("Don't record this one")), toggle}));
    }
    const auto& errors = _state->read(calendarProvider).state().recordCaptureErrors;
    if (const auto it = errors.constFind(meeting.id); it != errors.constEnd())
        column->addWidget(new SettingsFieldNote(*it, true));
    return box;
}

QWidget* CalendarPane::callPane(const CalendarCallItem& call)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(paneHeading(call, _inputs.now));
    if (call.roomId) {
        const bool live = call.status == CalendarCallStatus::live;
        auto* open = calendarPaneButton(live ? QStringLiteral("Return to the call") : QStringLiteral("Open chat"), AppButtonVariant::primary);
        QList<QWidget*> row{open};
        QObject::connect(open, &AppButton::tapped, this, [this, room = *call.roomId] { paneOpenRoom(*_state, this, room); });
        if (call.notesReady) {
            auto* notes = calendarPaneButton(QStringLiteral("Notes"), AppButtonVariant::outline);
            QObject::connect(notes, &AppButton::tapped, this, [this, room = *call.roomId] { paneOpenRoom(*_state, this, room); });
            row.append(notes);
        }
        column->addWidget(calendarPaneRow(row));
    }
    if (QWidget* note = paneTrackedNote(*_state, call.trackedSeconds))
        column->addWidget(note);
    if (call.roomId)
        column->addWidget(new CalendarLinkedWork(*_state, CalendarLinkedWork::Subject::room, *call.roomId));
    column->addStretch(1);
    const bool missed = call.status == CalendarCallStatus::missed || call.status == CalendarCallStatus::declined;
    return paneShell(missed ? QStringLiteral("Missed call") : QStringLiteral("Call"), body, _actions.onClose);
}

QWidget* CalendarPane::duePane(const CalendarDueItem& due)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(paneHeading(due, _inputs.now));
    auto* find = calendarPaneButton(QStringLiteral("Find time"), AppButtonVariant::primary);
    find->setObjectName(QStringLiteral("calendar-due-find-time"));
    QObject::connect(find, &AppButton::tapped, this, [this] {
        _dueFinderOpen = !_dueFinderOpen;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    auto* open = calendarPaneButton(QStringLiteral("Open task"), AppButtonVariant::outline);
    QObject::connect(open, &AppButton::tapped, this, [this, id = due.id] { paneOpenTask(*_state, this, id); });
    column->addWidget(calendarPaneRow({find, open}));
    if (_dueFinderOpen) {
        auto* finder = new CalendarFindTime(*_state, 60);
        QObject::connect(finder, &CalendarFindTime::picked, this, [this, task = CalendarTaskRef{due.id, due.title}](Instant start, Instant end) {
            if (_actions.onPlan)
                _actions.onPlan(task, start, end);
        });
        column->addWidget(finder);
    }
    column->addWidget(new CalendarLinkedWork(*_state, CalendarLinkedWork::Subject::task, due.id));
    column->addStretch(1);
    return paneShell(QStringLiteral("Task"), body, _actions.onClose);
}

QWidget* CalendarPane::trackedPane(const CalendarTrackedItem& tracked)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(paneHeading(tracked, _inputs.now));
    if (tracked.task) {
        QList<QWidget*> row;
        if (!tracked.endAt) {
            auto* stop = calendarPaneButton(QStringLiteral("Stop"), AppButtonVariant::primary);
            stop->setLoading(_stopping);
            QPointer<TimeTrackingNotifier> timers(&_state->read(timeTrackingProvider));
            QPointer<CalendarPane> self(this);
            QObject::connect(stop, &AppButton::tapped, this, [self, timers, id = tracked.task->id] {
                if (!self || !timers || self->_stopping)
                    return;
                self->_stopping = true;
                self->rebuild();
                spawn([](QPointer<CalendarPane> self, QPointer<TimeTrackingNotifier> timers, QString id) -> QCoro::Task<void> {
                    // A failure is the timers' to tell; the button only becomes usable again.
                    try {
                        if (timers)
                            co_await timers->stop(id);
                    } catch (...) {
                        logCaughtFailure(calendarPaneLog(), "stopping a timer from the tracked pane", QtInfoMsg);
                    }
                    if (self) {
                        self->_stopping = false;
                        self->rebuild();
                    }
                }(self, timers, id), "stop a timer from the tracked pane");
            });
            row.append(stop);
        }
        auto* open = calendarPaneButton(QStringLiteral("Open task"), AppButtonVariant::outline);
        QObject::connect(open, &AppButton::tapped, this, [this, id = tracked.task->id] { paneOpenTask(*_state, this, id); });
        row.append(open);
        column->addWidget(calendarPaneRow(row));
    }
    column->addWidget(calendarPaneText(QStringLiteral("No entry covers this time, so it shows on its own. Had it fallen inside a "
                                              "meeting for the same task, it would show there as \"tracked\"."),
                               true));
    if (tracked.task)
        column->addWidget(new CalendarLinkedWork(*_state, CalendarLinkedWork::Subject::task, tracked.task->id));
    column->addStretch(1);
    return paneShell(QStringLiteral("Tracked time"), body, _actions.onClose);
}

QWidget* CalendarPane::weekIndex()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("calendar-week-index"));
    auto* column = new QVBoxLayout(body);
    column->setSpacing(6);
    auto section = [column](const QString& title) {
        auto* header = calendarPaneText(title, true);
        header->setWeight(QFont::DemiBold);
        header->setAccessibleName(title);
        column->addSpacing(6);
        column->addWidget(header);
    };
    const std::optional<QString> userId = calendarPaneUserId(*_state);
    section(QStringLiteral("Needs you"));
    const QList<CalendarNeed> needs = needsYou(_inputs.weekItems, userId, _inputs.now);
    const int heldRecordings = _state->read(meetingCaptureHeldCountProvider).state();
    if (needs.isEmpty() && heldRecordings <= 0)
        column->addWidget(calendarPaneText(QStringLiteral("Nothing waiting on you."), true));
    for (const CalendarNeed& need : needs) {
        auto* open = calendarPaneButton(QStringLiteral("Open"), AppButtonVariant::outline, AppButtonSize::xs);
        QObject::connect(open, &AppButton::tapped, this, [this, item = need.item] {
            if (_actions.onSelect)
                _actions.onSelect(item);
        });
        auto* texts = new QWidget;
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(calendarPaneText(need.title));
        lines->addWidget(calendarPaneText(need.item.title + QStringLiteral(" · ") + localWeekdayLabel(need.item.startAt) +
                                      QLatin1Char(' ') + shortTime(need.item.startAt),
                                  true));
        column->addWidget(calendarPaneRow({texts, open}));
    }
    if (heldRecordings > 0) {
        auto* pick = calendarPaneButton(QStringLiteral("Pick"), AppButtonVariant::outline, AppButtonSize::xs);
        pick->setObjectName(QStringLiteral("calendar-held-pick"));
        QObject::connect(pick, &AppButton::tapped, this, [this] { openLibraryMeetings(); });
        auto* texts = new QWidget;
        texts->setObjectName(QStringLiteral("calendar-held-recordings"));
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(calendarPaneText(heldRecordingsText(heldRecordings)));
        lines->addWidget(calendarPaneText(QStringLiteral("Pick a workspace in Library › Meetings"), true));
        column->addWidget(calendarPaneRow({texts, pick}));
    }
    section(QStringLiteral("To schedule"));
    const QList<CalendarDueItem> waiting = waitingDueItems(_inputs.weekItems);
    if (waiting.isEmpty())
        column->addWidget(calendarPaneText(QStringLiteral("No task due this week is waiting for time."), true));
    for (const CalendarDueItem& due : waiting) {
        auto* find = calendarPaneButton(QStringLiteral("Find time"), AppButtonVariant::outline, AppButtonSize::xs);
        QObject::connect(find, &AppButton::tapped, this, [this, id = due.id] {
            _openFinder = _openFinder == id ? std::nullopt : std::optional<QString>(id);
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        auto* texts = new QWidget;
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(calendarPaneText(due.title));
        lines->addWidget(calendarPaneText(dueDetail(due.dueDate), true));
        // The row with its finder is what gets dragged onto a time grid.
        auto* dueRow = new QWidget;
        auto* dueColumn = new QVBoxLayout(dueRow);
        dueColumn->setContentsMargins(0, 0, 0, 0);
        dueColumn->addWidget(calendarPaneRow({texts, find}));
        const CalendarTaskRef task{due.id, due.title};
        if (_openFinder == due.id) {
            auto* finder = new CalendarFindTime(*_state, 60);
            QObject::connect(finder, &CalendarFindTime::picked, this, [this, task](Instant start, Instant end) {
                if (_actions.onPlan)
                    _actions.onPlan(task, start, end);
            });
            dueColumn->addWidget(finder);
        }
        if (_inputs.hasGrid)
            column->addWidget(new CalendarTaskDragRow(task, dueRow));
        else
            column->addWidget(dueRow);
    }
    if (_inputs.hasGrid)
        column->addWidget(calendarPaneText(QStringLiteral("Drag a task onto the grid to plan time for it."), true));
    const bool gamification = _state->read(isGamificationAvailableProvider).state();
    if (gamification) {
        const TimeTrackingState& timers = _state->read(timeTrackingProvider).state();
        if (!timers.running.empty())
            section(QStringLiteral("Running"));
        QPointer<TimeTrackingNotifier> timerHolder(&_state->read(timeTrackingProvider));
        for (const TimeEntry& entry : timers.running) {
            // The task store's title first: the rule finds the entry's task, then the title is looked up.
            const std::optional<QString> taskId = calendarRunningRow(entry, std::nullopt, {}).taskId;
            const CalendarRunningRow running = calendarRunningRow(entry, paneTaskTitle(*_state, taskId), _inputs.weekItems);
            QList<QWidget*> parts;
            auto* texts = new QWidget;
            auto* lines = new QVBoxLayout(texts);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->addWidget(calendarPaneText(running.title));
            lines->addWidget(calendarPaneText(QStringLiteral("Since ") + shortTime(entry.startedAt) + QStringLiteral(" · ") +
                                          formatDuration(std::chrono::microseconds(_inputs.now.microsSince(entry.startedAt))),
                                      true));
            parts.append(texts);
            if (running.canStop) {
                auto* stop = calendarPaneButton(QStringLiteral("Stop"), AppButtonVariant::outline, AppButtonSize::xs);
                QObject::connect(stop, &AppButton::tapped, stop, [timerHolder, id = *running.taskId] {
                    if (timerHolder)
                        spawn([](QPointer<TimeTrackingNotifier> holder, QString id) -> QCoro::Task<void> {
                            try {
                                if (holder)
                                    co_await holder->stop(id);
                            } catch (...) {
                                logCaughtFailure(calendarPaneLog(), "stopping a timer from the week index", QtInfoMsg);
                            }
                        }(timerHolder, id), "stop a timer from the week index");
                });
                parts.append(stop);
            }
            column->addWidget(calendarPaneRow(parts));
        }
    }
    section(QStringLiteral("This week"));
    const WeekTotals totals = weekTotals(_inputs.weekItems, _inputs.now);
    auto total = [column](const QString& label, const QString& value) {
        auto* amount = calendarPaneText(value);
        column->addWidget(calendarPaneRow({calendarPaneText(label), amount}));
    };
    total(QStringLiteral("Meetings"), QString::number(totals.meetingCount) + QStringLiteral(" · ") + formatDuration(totals.meetingTime));
    total(QStringLiteral("Planned for tasks"), formatDuration(totals.plannedTime));
    if (gamification)
        total(QStringLiteral("Tracked"), formatDuration(totals.trackedTime));
    column->addStretch(1);
    return paneShell(_inputs.narrow ? QStringLiteral("This week") : QString(), body, nullptr);
}

} // namespace tolvik
