#include "screens/calendar/calendar_rsvp_bar.h"

#include "models/calendar/calendar_screen_rules.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/calendar/calendar_screen_calls.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_find_time.h"
#include "screens/calendar/calendar_pane_kit.h"
#include "screens/calendar/calendar_refill.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_notice.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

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
    auto* going = calendarPaneText(QStringLiteral("Going?"));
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
        auto* button = calendarPaneButton(label, chosen ? AppButtonVariant::primary : AppButtonVariant::outline);
        button->setAccessibleName(chosen ? label + QStringLiteral(", chosen") : label);
        QObject::connect(button, &AppButton::tapped, button, [calendar, id = _meeting.id, answer = a.answer] {
            if (calendar)
                spawn(calendar->respond(id, answer), "answer a calendar invite");
        });
        row.append(button);
    }
    auto* propose = calendarPaneButton(QStringLiteral("Propose a new time"), AppButtonVariant::link, AppButtonSize::xs);
    QObject::connect(propose, &AppButton::tapped, this, [this] {
        _proposing = !_proposing;
        _chosen.reset();
        _note.clear();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    column->addWidget(calendarPaneRow(row));
    column->addWidget(calendarPaneRow({propose}));
    const auto& errors = _state->read(calendarProvider).state().entryErrors;
    if (const auto it = errors.constFind(_meeting.id); it != errors.constEnd())
        column->addWidget(new SettingsFieldNote(*it, true));
    if (_meeting.declined)
        column->addWidget(calendarPaneText(QStringLiteral("Declined. It stays on your calendar, faded, and stops counting as busy."), true));
    if (_proposing)
        column->addWidget(proposeForm());
}

QWidget* CalendarRsvpBar::proposeForm()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendar-propose"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto* title = calendarPaneText(QStringLiteral("Propose a new time"));
    title->setWeight(QFont::DemiBold);
    column->addWidget(title);
    const bool outside = proposeOutside(_meeting);
    column->addWidget(calendarPaneText(outside ? QStringLiteral("Times you are free (their calendar isn't shared):")
                                       : QStringLiteral("Times everyone invited is free:"),
                               true));
    auto* slots = new CalendarFindTime(*_state, proposeDurationMinutes(_meeting), proposePeople(_meeting, calendarPaneUserId(*_state)),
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
    auto* sendButton = calendarPaneButton(outside ? QStringLiteral("Email the organiser")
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
    auto* cancel = calendarPaneButton(QStringLiteral("Cancel"), AppButtonVariant::ghost);
    QObject::connect(cancel, &AppButton::tapped, this, [this] {
        _proposing = false;
        _chosen.reset();
        _note.clear();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    column->addWidget(calendarPaneRow({sendButton, cancel}));
    column->addWidget(calendarPaneText(outside ? QStringLiteral("Sent as a reply to the invite, so their calendar can accept it.")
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

} // namespace tolvik
