#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// "Connected calendars": the Google accounts (each opens the settings) and "Connect Google Calendar".
class CalendarConnectedCalendars : public QWidget
{
    Q_OBJECT

public:
    CalendarConnectedCalendars(StateContainer& state, std::function<void()> onNavigate = {}, QWidget* parent = nullptr);
    bool isConnecting() const { return _connecting; }

private:
    void rebuild();

    QPointer<StateContainer> _state;
    std::function<void()> _onNavigate;
    QVBoxLayout* _layout = nullptr;
    QPointer<QWidget> _content;
    bool _connecting = false;
};

// "Meet with": the people whose busy time lies over the grid, and how reading it goes.
class CalendarMeetWith : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarMeetWith(StateContainer& state, QWidget* parent = nullptr);

private:
    void refreshStatus();

    QPointer<StateContainer> _state;
    QVBoxLayout* _status = nullptr;
    QPointer<QWidget> _statusContent;
};

// The calendar's navigation sections (mini month, "Meet with", layers, "Connected calendars",
// "Share your time"); in the views sheet the view pills come first.
QWidget* makeCalendarNavigation(StateContainer& state, std::function<void()> onNavigate, bool withViews, bool narrow);

// "Views and layers": a sheet on narrow windows, a 360-point dialog otherwise.
void openCalendarViewsSheet(QWidget* context, StateContainer& state, bool narrow);

// The "calendar" feature's secondary sidebar (empty below 768 points).
void installCalendarSecondarySidebar(StateContainer& state);

} // namespace tolvik
