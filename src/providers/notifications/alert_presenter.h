#pragma once

#include "models/notifications/alert_frame.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppBadgeService;
class ChatInboxRouter;
class LocalNotificationService;
class NotificationLedgerBackend;
class NotificationSettingsService;
class Preferences;
struct InboxEvent;

// What the presenter reads and calls: this device's banners and icon are the app's to give, the
// account's inbox, settings and records come from AccountNotifications::alertPorts(); other empty
// members are the process's own.
struct AlertPresenterPorts
{
    ChatInboxRouter* router = nullptr; // none: hears nothing
    LocalNotificationService* banners = nullptr; // this device's banners; none: none posted or cleared
    AppBadgeService* badge = nullptr;            // the application icon; none: counts ignored
    NotificationSettingsService* settings = nullptr; // none: no stored settings silence the sound
    Preferences* prefs = nullptr; // the read guard's records
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<bool()> inForeground;
    // The room the user has open on this device.
    std::function<std::optional<QString>()> viewedRoom;
    std::function<std::shared_ptr<NotificationLedgerBackend>(const QString& userId)> ledger;
    std::function<void()> playMessageSound;
    std::function<QCoro::Task<int>()> drainSwipes;
    std::function<QCoro::Task<int>(QString userId)> drainRetries;
    // The in-app alert slot: empty it, and where its taps go.
    std::function<void()> dismissInApp;
    std::function<void(std::function<void(const AlertFrame&)>)> setInAppTap;
    std::function<QCoro::Task<bool>(AlertFrame)> openAlert; // none: a tap opens nothing
};

// Decides for every "notify.alert" of the signed-in user whether this device
// shows a banner, only plays the message sound (the room is open in front), or
// stays silent; applies the backend's badge count, and takes banners down
// when they were read or dismissed on another device.
class AlertPresenter
{
public:
    explicit AlertPresenter(AlertPresenterPorts ports = {});
    ~AlertPresenter();
    AlertPresenter(const AlertPresenter&) = delete;
    AlertPresenter& operator=(const AlertPresenter&) = delete;

    void setPorts(AlertPresenterPorts ports);

    void start(const QString& userId);
    void stop();
    // The backend's icon count this account's alerts brought is forgotten (its sign-out).
    void forgetServerBadge();
    const std::optional<QString>& userId() const { return _userId; }
    // Once for the life of the presenter; later calls do nothing.
    void attachDeviceClears();
    bool deviceClearsAttached() const { return !_clearConnections.isEmpty(); }

    [[nodiscard]] QCoro::Task<void> onAlert(InboxEvent event);
    [[nodiscard]] QCoro::Task<void> present(AlertFrame frame);
    [[nodiscard]] QCoro::Task<bool> shouldPresent(AlertFrame frame);
    [[nodiscard]] QCoro::Task<bool> isReadingRoomOf(AlertFrame frame);
    bool soundAllowed(const AlertFrame& frame) const;

    [[nodiscard]] QCoro::Task<void> onDismiss(InboxEvent event);
    [[nodiscard]] QCoro::Task<void> onPanelRead(InboxEvent event);
    void onMessageDeleted(const InboxEvent& event);

private:
    void applyBadge(const InboxEvent& event);
    ChatInboxRouter& router() const;
    Preferences& prefs() const;
    [[nodiscard]] QCoro::Task<QString> deviceId() const;
    bool inForeground() const;
    std::optional<QString> viewedRoom() const;

    AlertPresenterPorts _ports;
    std::optional<QString> _userId;
    QList<QMetaObject::Connection> _alertConnections;
    QList<QMetaObject::Connection> _clearConnections;
    AliveToken _alive;
};

} // namespace tolvik
