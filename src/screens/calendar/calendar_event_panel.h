#pragma once

#include "models/calendar/calendar_item.h"
#include "models/calendar/scheduling_records.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CalendarEventCard;
class StateContainer;

// Goes to an in-app location (the window's router).
using CalendarNavigate = std::function<void(const QString& location)>;

// Opens a join link: an outside address through the desktop ("Could not open the meeting link"
// when it cannot), an in-app route through `navigate`.
void openMeetingJoinLink(QWidget* context, const CalendarNavigate& navigate, const QString& link);

// The body of the event panel for one entry: when it is, "Join meeting" and the busy switch,
// which follows the hidden-busy state and tells a refused change in the snack bar.
class CalendarEventPanel : public QWidget
{
    Q_OBJECT

public:
    CalendarEventPanel(StateContainer& state, CalendarItem entry, CalendarNavigate navigate, QWidget* parent = nullptr);
    ~CalendarEventPanel() override;

    // "Untitled event" for an entry without a title.
    static QString titleOf(const CalendarItem& entry);

    CalendarEventCard* card() const { return _card; }
    const std::optional<HiddenBusyBlock>& busyRef() const { return _busyRef; }

Q_SIGNALS:
    // The panel asks to close (before it follows an in-app join link).
    void closeRequested();

private:
    void render();
    void join(const QString& link);
    [[nodiscard]] QCoro::Task<void> changeBusy(bool shownAsBusy);

    StateContainer& _state;
    CalendarItem _entry;
    CalendarNavigate _navigate;
    std::optional<HiddenBusyBlock> _busyRef;
    CalendarEventCard* _card;
    AliveToken _alive;
};

// Shows the panel in the adaptive panel (a dialog 360 wide, a sheet on narrow windows) with its
// "Done" button; completes when it closes.
[[nodiscard]] QCoro::Task<void> showCalendarEventPanel(QWidget* context, StateContainer& state, CalendarItem entry,
                                                       CalendarNavigate navigate);

} // namespace tolvik
