#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class AppButton;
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

private:
    void rebuild();
    QWidget* group(const QString& title, bool alpha, const QList<QWidget*>& rows);
    QWidget* googleAccounts();
    QWidget* preferenceSwitch(const QString& key, const QString& title, const QString& subtitle);
    QWidget* workingHoursRow();
    QWidget* bookingPage();
    QCoro::Task<void> connect();
    QCoro::Task<void> saveBooking(struct BookingPageSettings settings);

    QPointer<StateContainer> _state;
    QVBoxLayout* _layout = nullptr;
    QWidget* _content = nullptr;
    bool _connecting = false;
    bool _hoursOpen = false;
    bool _rebuildQueued = false;
};

// The settings screen's "Scheduling" section: the view alone in a scrolling list.
QWidget* makeSchedulingSection(StateContainer& state);

} // namespace tolvik
