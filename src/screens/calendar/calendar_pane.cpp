#include "screens/calendar/calendar_pane.h"

#include "core/calendar/calendar_days.h"
#include "core/theme/theme_controller.h"
#include "core/calendar/calendar_duration.h"
#include "core/calendar/scheduling_labels.h"
#include "models/calendar/availability.h"
#include "models/calendar/availability_window.h"
#include "models/calendar/calendar_entry_labels.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_screen_rules.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calendar/availability_provider.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/calendar/calendar_screen_calls.h"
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
#include "screens/calendar/calendar_linked_work.h"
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
#include "widgets/common/snack_notice.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/work/linked_pane.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcCalendarPane, "tolvik.calendar.pane")

const QLoggingCategory& calendarPaneLog()
{
    return lcCalendarPane();
}

std::optional<QString> paneUserId(StateContainer& state)
{
    const auto& user = state.read(authProvider).state().user;
    if (!user)
        return std::nullopt;
    return user->id;
}

SettingsText* paneText(const QString& text, bool caption = false)
{
    auto* label = new SettingsText(text, caption ? SettingsText::Role::caption : SettingsText::Role::body);
    label->setWordWrap(true);
    return label;
}

AppButton* paneButton(const QString& label, AppButtonVariant variant, AppButtonSize size = AppButtonSize::sm)
{
    auto* button = new AppButton(label);
    button->setVariant(variant);
    button->setSize(size);
    return button;
}

QWidget* paneRow(const QList<QWidget*>& parts)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QWidget* part : parts)
        row->addWidget(part);
    row->addStretch(1);
    return box;
}

QWidget* paneHeading(const CalendarItem& item, Instant now)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-pane-heading"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = paneText(entryTitle(item));
    title->setWeight(QFont::DemiBold);
    column->addWidget(title);
    column->addWidget(paneText(entryWhen(item, now)));
    const QString subtitle = entrySubtitle(item);
    if (!subtitle.isEmpty())
        column->addWidget(paneText(subtitle, true));
    return box;
}

QWidget* paneTrackedNote(StateContainer& state, int seconds)
{
    if (seconds <= 0 || !state.read(isGamificationAvailableProvider).state())
        return nullptr;
    return paneText(QStringLiteral("Tracked ") + formatDuration(std::chrono::seconds(seconds)) +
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

// --- Free slots -----------------------------------------------------------------------------

CalendarFindTime::CalendarFindTime(StateContainer& state, int minutes, QStringList people,
                                   std::optional<QString> excludeMeetingId, bool chooses, QWidget* parent)
    : QWidget(parent), _state(&state), _minutes(minutes), _people(std::move(people)),
      _exclude(std::move(excludeMeetingId)), _chooses(chooses)
{
    setObjectName(QStringLiteral("calendar-find-time"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    const Instant today = startOfDay(calendarClock(state).now());
    const AvailabilityQuery query(today, _people, {}, _minutes, 7, _exclude);
    QObject::connect(&state.read(availabilityProvider(query)), &StateNotifierBase::changed, this, [this] { rebuild(); });
    rebuild();
}

void CalendarFindTime::rebuild()
{
    if (!_state)
        return;
    auto* row = calendarRefill<QHBoxLayout>(_content, this, _layout);
    row->setSpacing(6);
    const Instant today = startOfDay(calendarClock(*_state).now());
    AvailabilityNotifier& holder = _state->read(availabilityProvider(AvailabilityQuery(today, _people, {}, _minutes, 7, _exclude)));
    const AvailabilityState answer = holder.state();
    const QList<AvailabilitySlot> slots = openSlots(answer.availability);
    if (slots.isEmpty() && answer.loading) {
        row->addWidget(paneText(QStringLiteral("Finding times…"), true));
    } else if (slots.isEmpty() && answer.error) {
        auto* retry = paneButton(QStringLiteral("Couldn't find times · Retry"), AppButtonVariant::ghost, AppButtonSize::xs);
        QPointer<AvailabilityNotifier> guard(&holder);
        QObject::connect(retry, &AppButton::tapped, retry, [guard] {
            if (guard)
                guard->refresh();
        });
        row->addWidget(retry);
    } else if (slots.isEmpty()) {
        row->addWidget(paneText(QStringLiteral("No free time this week."), true));
    }
    for (const AvailabilitySlot& slot : slots) {
        const bool chosen = _chooses && _chosen == slot.start;
        auto* button = paneButton(calendarSlotLabel(slot.start),
                                  chosen ? AppButtonVariant::primary : AppButtonVariant::outline, AppButtonSize::xs);
        QObject::connect(button, &AppButton::tapped, this, [this, slot] {
            if (_chooses) {
                _chosen = slot.start;
                QTimer::singleShot(0, this, [this] { rebuild(); });
            }
            Q_EMIT picked(slot.start, slot.end);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
}

// --- Answers ------------------------------------------------------------------------------

CalendarRsvpBar::CalendarRsvpBar(StateContainer& state, CalendarMeetingItem meeting, QWidget* parent)
    : QWidget(parent), _state(&state), _meeting(std::move(meeting))
{
    setObjectName(QStringLiteral("calendar-rsvp"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void CalendarRsvpBar::rebuild()
{
    if (!_state)
        return;
    auto* column = calendarRefill(_content, this, _layout);
    column->setSpacing(6);
    QList<QWidget*> row;
    auto* going = paneText(QStringLiteral("Going?"));
    going->setWeight(QFont::DemiBold);
    row.append(going);
    const struct
    {
        CalendarResponse answer;
        const char* label;
    } answers[] = {{CalendarResponse::yes, "Yes"}, {CalendarResponse::maybe, "Maybe"}, {CalendarResponse::no, "No"}};
    QPointer<CalendarNotifier> calendar(&_state->read(calendarProvider));
    for (const auto& a : answers) {
        const bool chosen = _meeting.myResponse == a.answer;
        const QString label = QString::fromLatin1(a.label);
        auto* button = paneButton(label, chosen ? AppButtonVariant::primary : AppButtonVariant::outline);
        button->setAccessibleName(chosen ? label + QStringLiteral(", chosen") : label);
        QObject::connect(button, &AppButton::tapped, button, [calendar, id = _meeting.id, answer = a.answer] {
            if (calendar)
                spawn(calendar->respond(id, answer), "answer a calendar invite");
        });
        row.append(button);
    }
    auto* propose = paneButton(QStringLiteral("Propose a new time"), AppButtonVariant::link, AppButtonSize::xs);
    QObject::connect(propose, &AppButton::tapped, this, [this] {
        _proposing = !_proposing;
        _chosen.reset();
        _note.clear();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    column->addWidget(paneRow(row));
    column->addWidget(paneRow({propose}));
    const auto& errors = _state->read(calendarProvider).state().entryErrors;
    if (const auto it = errors.constFind(_meeting.id); it != errors.constEnd())
        column->addWidget(new SettingsFieldNote(*it, true));
    if (_meeting.declined)
        column->addWidget(paneText(QStringLiteral("Declined. It stays on your calendar, faded, and stops counting as busy."), true));
    if (_proposing)
        column->addWidget(proposeForm());
}

QWidget* CalendarRsvpBar::proposeForm()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-propose"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto* title = paneText(QStringLiteral("Propose a new time"));
    title->setWeight(QFont::DemiBold);
    column->addWidget(title);
    const bool outside = proposeOutside(_meeting);
    column->addWidget(paneText(outside ? QStringLiteral("Times you are free (their calendar isn't shared):")
                                       : QStringLiteral("Times everyone invited is free:"),
                               true));
    auto* slots = new CalendarFindTime(*_state, proposeDurationMinutes(_meeting), proposePeople(_meeting, paneUserId(*_state)),
                                       _meeting.id, true);
    column->addWidget(slots);
    auto* note = new QPlainTextEdit;
    note->setTabChangesFocus(true);
    note->setObjectName(QStringLiteral("calendar-propose-note"));
    note->setPlaceholderText(QStringLiteral("Add a note (optional)"));
    note->setPlainText(_note);
    note->setMaximumHeight(96);
    QObject::connect(note, &QPlainTextEdit::textChanged, this, [this, note] { _note = note->toPlainText(); });
    column->addWidget(note);
    auto* sendButton = paneButton(outside ? QStringLiteral("Email the organiser")
                                          : QStringLiteral("Send to ") + proposeOrganizer(_meeting),
                                  AppButtonVariant::primary);
    sendButton->setObjectName(QStringLiteral("calendar-propose-send"));
    sendButton->setInteractionEnabled(_chosen.has_value() && !_sending);
    sendButton->setLoading(_sending);
    QObject::connect(slots, &CalendarFindTime::picked, sendButton, [this, sendButton](Instant start, Instant) {
        _chosen = start;
        sendButton->setInteractionEnabled(!_sending);
    });
    QObject::connect(sendButton, &AppButton::tapped, this, [this] { send(); });
    auto* cancel = paneButton(QStringLiteral("Cancel"), AppButtonVariant::ghost);
    QObject::connect(cancel, &AppButton::tapped, this, [this] {
        _proposing = false;
        _chosen.reset();
        _note.clear();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    column->addWidget(paneRow({sendButton, cancel}));
    column->addWidget(paneText(outside ? QStringLiteral("Sent as a reply to the invite, so their calendar can accept it.")
                                       : QStringLiteral("The organiser gets a card to accept; accepting moves the "
                                                        "meeting for everyone."),
                               true));
    return box;
}

void CalendarRsvpBar::send()
{
    if (!_chosen || _sending || !_state)
        return;
    _sending = true;
    rebuild();
    const QString organizer = proposeOrganizer(_meeting);
    spawn([](QPointer<CalendarRsvpBar> self, QPointer<StateContainer> state, QString id, std::optional<QString> note,
             Instant start, QString organizer) -> QCoro::Task<void> {
        if (!state)
            co_return;
        QCoro::Task<std::optional<QString>> proposing = proposeMeetingTime(*state, id, note, start);
        const std::optional<QString> error = co_await std::move(proposing);
        if (!self)
            co_return;
        self->_sending = false;
        if (error) {
            showSnackNotice(self, {}, QStringLiteral("Couldn't send it: ") + *error, 4000);
        } else {
            showSnackNotice(self, {}, QStringLiteral("Sent to ") + organizer, 4000);
            self->_proposing = false;
            self->_chosen.reset();
            self->_note.clear();
        }
        self->rebuild();
    }(this, _state, _meeting.id, proposeNote(_note), *_chosen, organizer),
          "propose another meeting time");
}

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

// --- Dragging a task ------------------------------------------------------------------------

CalendarTaskDragRow::CalendarTaskDragRow(CalendarTaskRef task, QWidget* content, QWidget* parent)
    : QWidget(parent), _task(std::move(task))
{
    setObjectName(QStringLiteral("calendar-task-drag"));
    setCursor(Qt::OpenHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
}

QMimeData* CalendarTaskDragRow::makeMimeData() const
{
    return calendarTaskMimeData(_task);
}

QPixmap CalendarTaskDragRow::dragCard() const
{
    const AppTokens& tokens = currentTokens();
    const QFont font = calendarFont(12, QFont::Normal);
    const QFontMetrics metrics(font);
    const QString title = metrics.elidedText(_task.title, Qt::ElideRight, 240);
    const QSize size(metrics.horizontalAdvance(title) + 24, metrics.height() + 16);
    const qreal ratio = devicePixelRatioF();
    QPixmap card(size * ratio);
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(tokens.color(ColorRole::Border));
    painter.setBrush(tokens.color(ColorRole::RaisedSurface));
    painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1)), 6, 6);
    painter.setFont(font);
    painter.setPen(tokens.ink(InkStep::ink90));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, title);
    return card;
}

void CalendarTaskDragRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void CalendarTaskDragRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!_pressAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint grabbed = *_pressAt;
    _pressAt.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(makeMimeData());
    const QPixmap card = dragCard();
    drag->setPixmap(card);
    drag->setHotSpot(QPoint(std::min(grabbed.x(), card.width() - 1), card.height() / 2));
    setCursor(Qt::ClosedHandCursor);
    drag->exec(Qt::CopyAction);
    setCursor(Qt::OpenHandCursor);
}

void CalendarTaskDragRow::mouseReleaseEvent(QMouseEvent* event)
{
    _pressAt.reset();
    QWidget::mouseReleaseEvent(event);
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
        auto* save = paneButton(saveLabel(*_inputs.draft), AppButtonVariant::primary);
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
            column->addWidget(paneText(QStringLiteral("Adding it…")));
        } else {
            column->addWidget(new SettingsFieldNote(QStringLiteral("Couldn't add it to your calendar: ") + *error, true));
            auto* discard = paneButton(QStringLiteral("Discard"), AppButtonVariant::outline);
            QPointer<CalendarNotifier> calendar(&_state->read(calendarProvider));
            QObject::connect(discard, &AppButton::tapped, this, [this, calendar, id = meeting.id] {
                if (calendar)
                    calendar->discardPending(id);
                if (_actions.onClose)
                    _actions.onClose();
            });
            column->addWidget(paneRow({discard}));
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
            inputs.currentUserId = paneUserId(*_state);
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
    const std::optional<QString> userId = paneUserId(*_state);
    if (asksForAnswer(meeting, userId))
        column->addWidget(new CalendarRsvpBar(*_state, meeting));
    const bool upcoming = meeting.endAt > _inputs.now && meeting.status != CalendarMeetingStatus::cancelled;
    const bool captureOpen = _state->read(isMeetingCaptureAvailableProvider).state();
    if (upcoming && captureOpen && recordsOnTheMac(meeting))
        column->addWidget(recordCaptureRow(meeting, userId));
    if (upcoming && captureOpen && meeting.source != CalendarSource::device) {
        auto* record = paneButton(QStringLiteral("Record in person"), AppButtonVariant::outline);
        record->setObjectName(QStringLiteral("calendar-record-in-person"));
        auto& live = _state->read(meetingCaptureLiveProvider);
        listen(live, record, [record](bool recording) { record->setEnabled(!recording); }, true);
        // The entry's own meeting: recorded as it, under its title, with no question where it goes.
        QObject::connect(record, &AppButton::tapped, record, [record, id = meeting.id, title = meeting.title] {
            MeetingCaptureControls::recordInPerson(record->window(), id, title);
        });
        column->addWidget(paneRow({record}));
        if (!meeting.recordCapture && !recordsOnTheMac(meeting))
            column->addWidget(paneText(QStringLiteral("Wendo won't record this one on this computer."), true));
    }
    if (meeting.held) {
        QString held = QStringLiteral("Held · ") + formatDuration(std::chrono::seconds(meeting.held->durationSeconds));
        if (meeting.held->recorded)
            held += QStringLiteral(" · recorded");
        column->addWidget(paneText(held));
        if (meeting.held->tasksMade > 0)
            column->addWidget(paneText(QString::number(meeting.held->tasksMade) + QStringLiteral(" tasks made in this meeting")));
        if (meeting.held->unnamedSpeakers > 0)
            column->addWidget(paneText(QString::number(meeting.held->unnamedSpeakers) +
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
    auto* line = paneText(meeting.recordCapture ? QStringLiteral("<b>Notes on</b> · This computer offers to record it")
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
        column->addWidget(paneRow({paneText(QStringLiteral("Don't record this one")), toggle}));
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
        auto* open = paneButton(live ? QStringLiteral("Return to the call") : QStringLiteral("Open chat"), AppButtonVariant::primary);
        QList<QWidget*> row{open};
        QObject::connect(open, &AppButton::tapped, this, [this, room = *call.roomId] { paneOpenRoom(*_state, this, room); });
        if (call.notesReady) {
            auto* notes = paneButton(QStringLiteral("Notes"), AppButtonVariant::outline);
            QObject::connect(notes, &AppButton::tapped, this, [this, room = *call.roomId] { paneOpenRoom(*_state, this, room); });
            row.append(notes);
        }
        column->addWidget(paneRow(row));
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
    auto* find = paneButton(QStringLiteral("Find time"), AppButtonVariant::primary);
    find->setObjectName(QStringLiteral("calendar-due-find-time"));
    QObject::connect(find, &AppButton::tapped, this, [this] {
        _dueFinderOpen = !_dueFinderOpen;
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    auto* open = paneButton(QStringLiteral("Open task"), AppButtonVariant::outline);
    QObject::connect(open, &AppButton::tapped, this, [this, id = due.id] { paneOpenTask(*_state, this, id); });
    column->addWidget(paneRow({find, open}));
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
            auto* stop = paneButton(QStringLiteral("Stop"), AppButtonVariant::primary);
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
        auto* open = paneButton(QStringLiteral("Open task"), AppButtonVariant::outline);
        QObject::connect(open, &AppButton::tapped, this, [this, id = tracked.task->id] { paneOpenTask(*_state, this, id); });
        row.append(open);
        column->addWidget(paneRow(row));
    }
    column->addWidget(paneText(QStringLiteral("No entry covers this time, so it shows on its own. Had it fallen inside a "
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
        auto* header = paneText(title, true);
        header->setWeight(QFont::DemiBold);
        header->setAccessibleName(title);
        column->addSpacing(6);
        column->addWidget(header);
    };
    const std::optional<QString> userId = paneUserId(*_state);
    section(QStringLiteral("Needs you"));
    const QList<CalendarNeed> needs = needsYou(_inputs.weekItems, userId, _inputs.now);
    const int heldRecordings = _state->read(meetingCaptureHeldCountProvider).state();
    if (needs.isEmpty() && heldRecordings <= 0)
        column->addWidget(paneText(QStringLiteral("Nothing waiting on you."), true));
    for (const CalendarNeed& need : needs) {
        auto* open = paneButton(QStringLiteral("Open"), AppButtonVariant::outline, AppButtonSize::xs);
        QObject::connect(open, &AppButton::tapped, this, [this, item = need.item] {
            if (_actions.onSelect)
                _actions.onSelect(item);
        });
        auto* texts = new QWidget;
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(paneText(need.title));
        lines->addWidget(paneText(need.item.title + QStringLiteral(" · ") + localWeekdayLabel(need.item.startAt) +
                                      QLatin1Char(' ') + shortTime(need.item.startAt),
                                  true));
        column->addWidget(paneRow({texts, open}));
    }
    if (heldRecordings > 0) {
        auto* pick = paneButton(QStringLiteral("Pick"), AppButtonVariant::outline, AppButtonSize::xs);
        pick->setObjectName(QStringLiteral("calendar-held-pick"));
        QObject::connect(pick, &AppButton::tapped, this, [this] { openLibraryMeetings(); });
        auto* texts = new QWidget;
        texts->setObjectName(QStringLiteral("calendar-held-recordings"));
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(paneText(heldRecordingsText(heldRecordings)));
        lines->addWidget(paneText(QStringLiteral("Pick a workspace in Library › Meetings"), true));
        column->addWidget(paneRow({texts, pick}));
    }
    section(QStringLiteral("To schedule"));
    const QList<CalendarDueItem> waiting = waitingDueItems(_inputs.weekItems);
    if (waiting.isEmpty())
        column->addWidget(paneText(QStringLiteral("No task due this week is waiting for time."), true));
    for (const CalendarDueItem& due : waiting) {
        auto* find = paneButton(QStringLiteral("Find time"), AppButtonVariant::outline, AppButtonSize::xs);
        QObject::connect(find, &AppButton::tapped, this, [this, id = due.id] {
            _openFinder = _openFinder == id ? std::nullopt : std::optional<QString>(id);
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        auto* texts = new QWidget;
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(paneText(due.title));
        lines->addWidget(paneText(dueDetail(due.dueDate), true));
        // The row with its finder is what gets dragged onto a time grid.
        auto* dueRow = new QWidget;
        auto* dueColumn = new QVBoxLayout(dueRow);
        dueColumn->setContentsMargins(0, 0, 0, 0);
        dueColumn->addWidget(paneRow({texts, find}));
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
        column->addWidget(paneText(QStringLiteral("Drag a task onto the grid to plan time for it."), true));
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
            lines->addWidget(paneText(running.title));
            lines->addWidget(paneText(QStringLiteral("Since ") + shortTime(entry.startedAt) + QStringLiteral(" · ") +
                                          formatDuration(std::chrono::microseconds(_inputs.now.microsSince(entry.startedAt))),
                                      true));
            parts.append(texts);
            if (running.canStop) {
                auto* stop = paneButton(QStringLiteral("Stop"), AppButtonVariant::outline, AppButtonSize::xs);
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
            column->addWidget(paneRow(parts));
        }
    }
    section(QStringLiteral("This week"));
    const WeekTotals totals = weekTotals(_inputs.weekItems, _inputs.now);
    auto total = [column](const QString& label, const QString& value) {
        auto* amount = paneText(value);
        column->addWidget(paneRow({paneText(label), amount}));
    };
    total(QStringLiteral("Meetings"), QString::number(totals.meetingCount) + QStringLiteral(" · ") + formatDuration(totals.meetingTime));
    total(QStringLiteral("Planned for tasks"), formatDuration(totals.plannedTime));
    if (gamification)
        total(QStringLiteral("Tracked"), formatDuration(totals.trackedTime));
    column->addStretch(1);
    return paneShell(_inputs.narrow ? QStringLiteral("This week") : QString(), body, nullptr);
}

} // namespace tolvik
