#include "screens/calendar/calendar_event_panel.h"

#include "core/links/desktop_links.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_upcoming_rules.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/calendar/scheduling_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/calendar/calendar_event_card.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/web_link.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

void openMeetingJoinLink(QWidget* context, const CalendarNavigate& navigate, const QString& link)
{
    if (isOutsideJoinLink(link)) {
        sayIfNotOpened(context, openExternalLink(link), QStringLiteral("Could not open the meeting link"));
        return;
    }
    if (navigate)
        navigate(link);
}

CalendarEventPanel::CalendarEventPanel(StateContainer& state, CalendarItem entry, CalendarNavigate navigate, QWidget* parent)
    : QWidget(parent), _state(state), _entry(std::move(entry)), _navigate(std::move(navigate)), _busyRef(busyRefOf(_entry)),
      _card(new CalendarEventCard(this))
{
    setObjectName(QStringLiteral("calendarEventPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_card);
    connect(_card, &CalendarEventCard::joinRequested, this, &CalendarEventPanel::join);
    connect(_card, &CalendarEventCard::busyRequested, this,
            [this](bool shownAsBusy) { spawn(changeBusy(shownAsBusy), "calendar busy switch"); });
    if (_busyRef)
        listen(_state.read(busyHiddenProvider), this, [this](const BusyHiddenState&) { render(); });
    render();
}

CalendarEventPanel::~CalendarEventPanel()
{
    _alive.invalidate();
}

QString CalendarEventPanel::titleOf(const CalendarItem& entry)
{
    const QString title = entryTitle(entry);
    return title.trimmed().isEmpty() ? QStringLiteral("Untitled event") : title;
}

void CalendarEventPanel::render()
{
    CalendarEventCardInputs inputs;
    inputs.when = calendarEventWhen(_entry, calendarClock(_state).now());
    inputs.joinLink = meetingJoinLink(_entry);
    inputs.busySwitch = _busyRef.has_value();
    if (_busyRef) {
        const BusyHiddenState& busy = _state.read(busyHiddenProvider).state();
        inputs.shownAsBusy = !busy.hidden.contains(*_busyRef);
        inputs.savingBusy = busy.saving.contains(*_busyRef);
    }
    _card->setInputs(inputs);
}

void CalendarEventPanel::join(const QString& link)
{
    // Read before closing: the panel may be gone once it closed.
    const CalendarNavigate navigate = _navigate;
    QPointer<QWidget> context(window());
    if (!isOutsideJoinLink(link)) {
        Q_EMIT closeRequested();
        if (navigate)
            navigate(link);
        return;
    }
    openMeetingJoinLink(context ? context.data() : this, navigate, link);
}

QCoro::Task<void> CalendarEventPanel::changeBusy(bool shownAsBusy)
{
    if (!_busyRef)
        co_return;
    const AliveGuard alive = _alive.guard();
    QPointer<QWidget> window(this->window());
    BusyHiddenNotifier& busy = _state.read(busyHiddenProvider);
    std::exception_ptr failure;
    try {
        co_await busy.setHidden(*_busyRef, !shownAsBusy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The holder has already put the switch back; the user hears why.
    const QString text = busyChangeFailureText(failure);
    if (!alive && !window)
        co_return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(window))
        snacks->show(SnackBarRequest{text});
}

QCoro::Task<void> showCalendarEventPanel(QWidget* context, StateContainer& state, CalendarItem entry,
                                         CalendarNavigate navigate)
{
    StateContainer* container = &state;
    PanelBuilder builder = [container, entry, navigate](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* body = new CalendarEventPanel(*container, entry, navigate);
        QObject::connect(body, &CalendarEventPanel::closeRequested, &route, [guard] {
            if (guard && !guard->isFinished())
                guard->dismiss();
        });
        auto* done = new AppButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("calendarEventDone"));
        done->setVariant(AppButtonVariant::primary);
        QObject::connect(done, &AppInteraction::tapped, &route, [guard] {
            if (guard && !guard->isFinished())
                guard->dismiss();
        });
        return new AdaptivePanel(AdaptivePanel::titleText(CalendarEventPanel::titleOf(entry)), body, {done}, 360, 0, false,
                                 true);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await shown;
}

} // namespace tolvik
