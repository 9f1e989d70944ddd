#pragma once

#include "providers/calendar/calendar_setup_calls.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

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
    bool isConnecting() const { return _connecting; }
    bool isDisconnecting() const { return _disconnecting; }
    bool isSyncing() const { return _syncing; }

private:
    void renderConnection();
    QWidget* connectPrompt(const std::optional<QString>& error);
    QWidget* connectionSection(const GoogleConnectionView& view);
    [[nodiscard]] QCoro::Task<void> connectAccount();
    [[nodiscard]] QCoro::Task<void> disconnectAccount(QString email);
    [[nodiscard]] QCoro::Task<void> syncCalendar();
    void say(const QString& text, qint64 durationMs = 4000);

    StateContainer& _container;
    CalendarSetupCalls _calls;
    QVBoxLayout* _connectionSlot = nullptr;
    QWidget* _connection = nullptr;
    bool _featureOn = true;
    bool _connecting = false;
    bool _disconnecting = false;
    bool _syncing = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvik
