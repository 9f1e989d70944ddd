#include "screens/calendar/calendar_sidebar.h"

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_upcoming_rules.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/meetings/schedule_meeting_dialog.h"
#include "screens/meetings/schedule_panel.h"
#include "utils/async/spawn.h"
#include "widgets/calendar/calendar_upcoming_list.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

CalendarSidebar::CalendarSidebar(StateContainer& state, CalendarNavigate navigate, QWidget* parent)
    : QWidget(parent), _state(state), _navigate(std::move(navigate)), _list(new CalendarUpcomingList(this))
{
    setObjectName(QStringLiteral("calendarSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 12, 8, 8);
    column->addWidget(_list);

    listen(_state.read(upcomingCalendarProvider), this, [this](const CalendarUpcoming&) { scheduleRender(); });
    listen(_state.read(calendarTodayProvider), this, [this](const Instant&) { scheduleRender(); });
    listen(_state.read(featurePolicyDecisionProvider(AppFeature::calendar)), this,
           [this](const FeaturePolicyDecision&) { scheduleRender(); });

    connect(_list, &CalendarUpcomingList::entryTapped, this, [this](const CalendarItem& item) {
        spawn(showCalendarEventPanel(this, _state, item, _navigate), "calendar event panel");
    });
    connect(_list, &CalendarUpcomingList::joinRequested, this,
            [this](const QString& link) { openMeetingJoinLink(this, _navigate, link); });
    connect(_list, &CalendarUpcomingList::planRequested, this, &CalendarSidebar::planTime);
    connect(_list, &CalendarUpcomingList::meetingRequested, this, &CalendarSidebar::scheduleMeeting);
    renderNow();

    // Right after the first frame: today is read afresh, then again at every midnight.
    const AliveGuard alive = _alive.guard();
    _first = calendarSchedulerOf(_state).singleShot(0, [this, alive] {
        if (!!alive)
            rereadToday();
    });
}

CalendarSidebar::~CalendarSidebar()
{
    _alive.invalidate();
    _first.cancel();
    _midnight.cancel();
}

void CalendarSidebar::rereadToday()
{
    _state.invalidate(calendarTodayProvider);
    _midnight.cancel();
    const Instant now = calendarClock(_state).now();
    const Instant midnight = addDays(startOfDay(now), 1);
    const qint64 waitMs = std::max<qint64>(1, (midnight.micros() - now.micros() + 999) / 1000);
    const AliveGuard alive = _alive.guard();
    _midnight = calendarSchedulerOf(_state).singleShot(waitMs, [this, alive] {
        if (!!alive)
            rereadToday();
    });
}

void CalendarSidebar::scheduleRender()
{
    if (_renderQueued)
        return;
    _renderQueued = true;
    // One redraw per turn, however many holders changed in it.
    QTimer::singleShot(0, this, [this] {
        if (_renderQueued)
            renderNow();
    });
}

void CalendarSidebar::renderNow()
{
    _renderQueued = false;
    const CalendarUpcoming& upcoming = _state.read(upcomingCalendarProvider).state();
    CalendarUpcomingInputs inputs;
    inputs.groups = groupUpcomingByDay(upcoming.items, _state.read(calendarTodayProvider).state());
    inputs.loading = upcoming.loading;
    inputs.failed = upcoming.failed;
    inputs.offline = upcoming.noAnswer;
    inputs.now = calendarClock(_state).now();
    inputs.canPlan = _state.read(featurePolicyDecisionProvider(AppFeature::calendar)).state().available;
    _list->setInputs(std::move(inputs));
}

void CalendarSidebar::planTime()
{
    if (_navigate)
        _navigate(QStringLiteral("/calendar?new=1"));
}

void CalendarSidebar::scheduleMeeting()
{
    if (_state.read(featurePolicyDecisionProvider(AppFeature::smartScheduling)).state().available) {
        spawn(showSchedulePanel(this, _state, SchedulePanelRequest{}), "schedule panel from the calendar sidebar");
        return;
    }
    spawn(showScheduleMeetingDialog(this, _state, ScheduleDialogRequest{}), "schedule dialog from the calendar sidebar");
}

} // namespace tolvik
