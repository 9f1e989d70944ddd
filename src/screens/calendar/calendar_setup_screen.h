#pragma once

#include "providers/calendar/calendar_setup_calls.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class GoogleConnectionSlot;
class StateContainer;
struct GoogleConnectionView;

// The Calendar page under "More Apps": whether a Google account with calendar access is
// connected, connecting (Gmail and Calendar together) and disconnecting accounts, turning the
// upcoming events into personal tasks, and what the assistant can do with the calendar.
class CalendarSetupScreen : public QWidget
{
    Q_OBJECT

public:
    using Navigate = std::function<void(const QString& location)>;

    CalendarSetupScreen(StateContainer& container, Navigate navigate, CalendarSetupCalls calls, QWidget* parent = nullptr);
    ~CalendarSetupScreen() override;

    bool featureOn() const { return _featureOn; }
    bool isConnecting() const;
    bool isDisconnecting() const;
    bool isSyncing() const { return _syncing; }

private:
    QWidget* connectionSection(GoogleConnectionSlot& connection, const GoogleConnectionView& view);
    [[nodiscard]] QCoro::Task<void> syncCalendar();
    void say(const QString& text, qint64 durationMs = 4000);

    CalendarSetupCalls _calls;
    GoogleConnectionSlot* _connection = nullptr;
    bool _featureOn = true;
    bool _syncing = false;
};

} // namespace tolvik
