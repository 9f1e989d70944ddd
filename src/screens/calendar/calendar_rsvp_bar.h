#pragma once

#include "models/calendar/calendar_item.h"
#include "utils/time/instant.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// "Going?" with the three answers, the entry's error, the declined line and the propose form.
class CalendarRsvpBar : public QWidget
{
    Q_OBJECT

public:
    CalendarRsvpBar(StateContainer& state, CalendarMeetingItem meeting, QWidget* parent = nullptr);
    bool proposing() const { return _proposing; }

private:
    void rebuild();
    QWidget* proposeForm();
    void send();

    QPointer<StateContainer> _state;
    CalendarMeetingItem _meeting;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    bool _proposing = false;
    bool _sending = false;
    QString _note;
    std::optional<Instant> _chosen;
};

} // namespace tolvik
