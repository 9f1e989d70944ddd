#pragma once

#include "screens/calendar/calendar_event_panel.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <QWidget>

namespace tolvik {

class CalendarUpcomingList;
class StateContainer;

// The upcoming entries of the next seven days by day, for a column beside a page or a drawer.
// An entry opens the event panel; a meeting's "Join" joins at once; the add menu plans time (with
// the calendar) or schedules a meeting. Today is read again at every local midnight, on the
// window's scheduler.
class CalendarSidebar : public QWidget
{
    Q_OBJECT

public:
    CalendarSidebar(StateContainer& state, CalendarNavigate navigate, QWidget* parent = nullptr);
    ~CalendarSidebar() override;

    CalendarUpcomingList* list() const { return _list; }
    // Draws the holders' values now instead of at the end of the turn.
    void renderNow();

private:
    void rereadToday();
    void scheduleRender();
    void planTime();
    void scheduleMeeting();

    StateContainer& _state;
    CalendarNavigate _navigate;
    CalendarUpcomingList* _list;
    TimerHandle _midnight;
    TimerHandle _first;
    bool _renderQueued = false;
    AliveToken _alive;
};

} // namespace tolvik
