#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppMenuField;
class PanelRoute;
class StateContainer;

// Connects a Google calendar: true when one was connected. Cancelling says nothing; a failure
// shows "Couldn't connect Google Calendar: " and the message.
[[nodiscard]] QCoro::Task<bool> connectGoogleCalendar(QWidget* context, StateContainer& state);

// The calendar's settings: Google accounts, the add-to-Google and remind-before switches, and in
// alpha the working hours and the booking page. Every change is written at once.
class CalendarSettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarSettingsView(StateContainer& state, QWidget* parent = nullptr);

    bool isConnecting() const { return _connecting; }
    // The working-hours panel while it is open.
    PanelRoute* workingHoursPanel() const;

private:
    void rebuild();
    QWidget* group(const QString& title, bool alpha, const QList<QWidget*>& rows);
    QWidget* googleAccounts();
    QWidget* preferenceSwitch(const QString& key, const QString& title, const QString& subtitle);
    QWidget* workingHoursRow();
    void openWorkingHours();
    QWidget* bookingPage();
    QCoro::Task<void> connect();
    QCoro::Task<void> saveBooking(struct BookingPageSettings settings);

    QPointer<StateContainer> _state;
    QVBoxLayout* _layout = nullptr;
    QWidget* _content = nullptr;
    bool _connecting = false;
    QPointer<PanelRoute> _hoursPanel;
    bool _rebuildQueued = false;
};

// The working-hours panel's content: the day pills, the start and end menus and the timezone
// note, always as the synced preferences hold them.
class CalendarWorkingHoursPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarWorkingHoursPanel(StateContainer& state, QWidget* parent = nullptr);
    AppMenuField* startField() const { return _start; }
    AppMenuField* endField() const { return _end; }

private:
    void rebuild();

    QPointer<StateContainer> _state;
    QVBoxLayout* _layout = nullptr;
    QWidget* _content = nullptr;
    AppMenuField* _start = nullptr;
    AppMenuField* _end = nullptr;
    bool _rebuildQueued = false;
};

// The settings screen's "Scheduling" section: the view alone in a scrolling list.
QWidget* makeSchedulingSection(StateContainer& state);

} // namespace tolvik
