#include "providers/notifications/account_notifications.h"

#include "providers/notifications/alert_presenter.h"
#include "providers/session/account_session_provider.h"
#include "services/account/account_cleanup.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "services/calls/call_rings.h"
#include "services/notifications/app_badge_service.h"
#include "services/notifications/notification_settings_service.h"
#include "services/session/process_context.h"

namespace tolvik {

struct AccountNotifications::Parts
{
    AccountSession& session;
    QString userId;
    std::unique_ptr<MissedCallBadgeTracker> missedCalls;
    std::shared_ptr<NotificationSettingsService> settings;
    std::unique_ptr<AppBadgeService> badge;
    std::unique_ptr<AlertPresenter> alerts;
    AccountSlots::Remover removeStop;
    AccountSlots::Remover removeMissedCalls;
};

AccountNotifications::AccountNotifications(AccountSession& session)
    : _p(std::make_unique<Parts>(Parts{session, session.userId(), nullptr, nullptr, nullptr, nullptr, {}, {}}))
{
    ProcessContext& process = session.process();
    const QString userId = _p->userId;
    _p->missedCalls = std::make_unique<MissedCallBadgeTracker>(
        &process.preferences, [userId]() -> std::optional<QString> { return userId; });

    NotificationSettingsServiceOptions settings;
    settings.prefs = &process.preferences;
    settings.transport = &process.transport;
    settings.userId = [userId]() -> std::optional<QString> { return userId; };
    settings.accessToken = session.credentials().currentToken;
    if (!settings.accessToken)
        settings.accessToken = []() -> std::optional<QString> { return std::nullopt; };
    _p->settings = std::make_shared<NotificationSettingsService>(std::move(settings));

    _p->badge = std::make_unique<AppBadgeService>();
    _p->alerts = std::make_unique<AlertPresenter>(alertPorts());
    // The leaving user's alerts stop before the realtime inbox does.
    AlertPresenter* alerts = _p->alerts.get();
    _p->removeStop = session.teardown().add(AccountSlot::InboxRouterStop, [alerts](AccountSlotContext) -> QCoro::Task<void> {
        alerts->stop();
        // The next account's icon counts its own rooms until its backend says otherwise.
        alerts->forgetServerBadge();
        co_return;
    });
    MissedCallBadgeTracker* missed = _p->missedCalls.get();
    _p->removeMissedCalls = session.teardown().add(AccountSlot::MissedCallBadgeClear,
                                                    [missed, userId](AccountSlotContext) -> QCoro::Task<void> {
        missed->clearAll(userId);
        co_return;
    });
}

AccountNotifications::~AccountNotifications()
{
    for (const AccountSlots::Remover& remove : {_p->removeStop, _p->removeMissedCalls})
        if (remove)
            remove();
    // The icon shows no number of an account that left.
    if (_p->badge->shownCount() > 0)
        _p->badge->clearBadge();
}

const QString& AccountNotifications::userId() const { return _p->userId; }
MissedCallBadgeTracker& AccountNotifications::missedCalls() { return *_p->missedCalls; }
std::shared_ptr<NotificationSettingsService> AccountNotifications::settings() const { return _p->settings; }
AlertPresenter& AccountNotifications::alerts() { return *_p->alerts; }
AppBadgeService& AccountNotifications::badge() { return *_p->badge; }

AlertPresenterPorts AccountNotifications::alertPorts() const
{
    AlertPresenterPorts ports;
    ports.router = &_p->session.inboxRouter();
    ports.settings = _p->settings.get();
    ports.prefs = &_p->session.process().preferences;
    ports.badge = _p->badge.get();
    // The room this account's window shows gets no alert.
    AccountSession* session = &_p->session;
    ports.viewedRoom = [session] { return SupabaseListenerService::of(*session).currentViewingRoomId(); };
    return ports;
}

AccountNotifications& accountNotificationsOf(AccountSession& session)
{
    if (AccountNotifications* made = session.part<AccountNotifications>())
        return *made;
    auto part = std::make_unique<AccountNotifications>(session);
    AccountNotifications& notifications = *part;
    session.adopt(std::move(part));
    return notifications;
}

void markMissedCallsSeen(StateContainer& state)
{
    if (AccountSession* session = sessionOf(state))
        accountNotificationsOf(*session).missedCalls().markAllSeen();
}

} // namespace tolvik
