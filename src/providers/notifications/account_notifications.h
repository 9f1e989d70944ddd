#pragma once

#include "services/session/account_session.h"

#include <memory>

namespace tolvik {

class AlertPresenter;
class AppBadgeService;
class MissedCallBadgeTracker;
class NotificationSettingsService;
class StateContainer;
struct AlertPresenterPorts;

// The notification objects one signed-in account keeps: the rooms with a missed call it has not
// looked at, its settings client, the presenter of its alerts and the number it puts on the
// application's icon (cleared when the account goes). Made over its session at first
// use and destroyed with it, so nothing of a former account is counted, shown or fetched with its
// token. The presenter stops with the inbox at sign-out, before the stores are emptied.
class AccountNotifications final : public SessionPart
{
public:
    explicit AccountNotifications(AccountSession& session);
    ~AccountNotifications() override;
    AccountNotifications(const AccountNotifications&) = delete;
    AccountNotifications& operator=(const AccountNotifications&) = delete;

    const QString& userId() const;
    MissedCallBadgeTracker& missedCalls();
    // Shared: a holder's fetch in flight keeps the client it started with.
    std::shared_ptr<NotificationSettingsService> settings() const;
    AlertPresenter& alerts();
    AppBadgeService& badge();
    // The presenter's ports over this account (its inbox router, settings client, preferences);
    // the caller fills the rest and hands them to alerts().setPorts().
    AlertPresenterPorts alertPorts() const;

private:
    struct Parts;
    std::unique_ptr<Parts> _p;
};

// The session's notification objects, made on the first call.
AccountNotifications& accountNotificationsOf(AccountSession& session);

// The window's account saw every missed call (the calls lens opened).
void markMissedCallsSeen(StateContainer& state);

} // namespace tolvik
