#include "providers/notifications/alert_presenter.h"

#include "providers/notifications/banner_responses.h"
#include "services/calls/call_audio_service.h"
#include "services/device/device_info_service.h"
#include "services/calls/call_rings.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/notifications/app_badge_service.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "services/notifications/local_notification_service.h"
#include "providers/notifications/notification_actions.h"
#include "services/notifications/notification_ledger.h"
#include "services/notifications/notification_settings_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QGuiApplication>

namespace tolvik {
namespace alert_presenter_detail {

const QLoggingCategory& presenterLog()
{
    return logCategory("notifications.presenter");
}

QString presenterText(const Json& data, const char* key)
{
    const auto it = data.is_object() ? data.find(key) : data.end();
    if (it == data.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : displayText(*it);
}

} // namespace alert_presenter_detail

AlertPresenter::AlertPresenter(AlertPresenterPorts ports) : _ports(std::move(ports)) {}

AlertPresenter::~AlertPresenter()
{
    _alive.invalidate();
    for (const auto& connection : std::as_const(_alertConnections))
        QObject::disconnect(connection);
    for (const auto& connection : std::as_const(_clearConnections))
        QObject::disconnect(connection);
}

void AlertPresenter::setPorts(AlertPresenterPorts ports)
{
    _ports = std::move(ports);
}

ChatInboxRouter& AlertPresenter::router() const
{
    return *_ports.router;
}


Preferences& AlertPresenter::prefs() const
{
    return _ports.prefs ? *_ports.prefs : Preferences::instance();
}

QCoro::Task<QString> AlertPresenter::deviceId() const
{
    if (_ports.deviceId)
        co_return co_await _ports.deviceId();
    co_return co_await DeviceInfoService::instance().getDeviceId();
}

bool AlertPresenter::inForeground() const
{
    if (_ports.inForeground)
        return _ports.inForeground();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

std::optional<QString> AlertPresenter::viewedRoom() const
{
    return _ports.viewedRoom ? _ports.viewedRoom() : std::nullopt;
}

void AlertPresenter::start(const QString& userId)
{
    stop();
    _userId = userId;
    spawn(_ports.drainSwipes ? _ports.drainSwipes() : BannerResponses::drainSwipes(), "draining banner swipes");
    spawn(_ports.drainRetries ? _ports.drainRetries(userId) : NotificationActions::drainRetries(userId),
          "retrying queued mutes");
    const AliveGuard alive = _alive.guard();
    if (_ports.router) {
        _alertConnections << QObject::connect(&router(), &ChatInboxRouter::alerts, &router(),
                                              [this, alive](const InboxEvent& event) {
            if (alive.isAlive())
                spawn(onAlert(event), "an alert");
        });
        _alertConnections << QObject::connect(&router(), &ChatInboxRouter::messages, &router(),
                                              [this, alive](const InboxEvent& event) {
            if (alive.isAlive() && event.kind == u"chat.message.deleted")
                onMessageDeleted(event);
        });
    }
    std::function<void(const AlertFrame&)> onTap = [this, alive](const AlertFrame& frame) {
        if (!alive.isAlive())
            return;
        if (_ports.openAlert)
            spawn(_ports.openAlert(frame), "opening a tapped alert");
    };
    if (_ports.setInAppTap)
        _ports.setInAppTap(std::move(onTap));
}

void AlertPresenter::stop()
{
    for (const auto& connection : std::as_const(_alertConnections))
        QObject::disconnect(connection);
    _alertConnections.clear();
    _userId.reset();
    if (_ports.dismissInApp)
        _ports.dismissInApp();
}

void AlertPresenter::forgetServerBadge()
{
    if (_ports.badge)
        _ports.badge->forgetServerBadgeCount();
}

void AlertPresenter::attachDeviceClears()
{
    if (!_clearConnections.isEmpty() || !_ports.router)
        return;
    const AliveGuard alive = _alive.guard();
    _clearConnections << QObject::connect(&router(), &ChatInboxRouter::dismissals, &router(),
                                          [this, alive](const InboxEvent& event) {
        if (alive.isAlive())
            spawn(onDismiss(event), "a dismissal from another device");
    });
    _clearConnections << QObject::connect(&router(), &ChatInboxRouter::notifications, &router(),
                                          [this, alive](const InboxEvent& event) {
        if (alive.isAlive() && event.kind == u"notifications.read")
            spawn(onPanelRead(event), "tray items read on another device");
    });
}

bool AlertPresenter::soundAllowed(const AlertFrame& frame) const
{
    if (frame.sound == u"none")
        return false;
    const std::optional<NotificationSettings> cached =
        _ports.settings ? _ports.settings->getCached() : std::optional<NotificationSettings>();
    return !cached || cached->sound != u"none";
}

QCoro::Task<bool> AlertPresenter::isReadingRoomOf(AlertFrame frame)
{
    if (!frame.isRoomAlert() || !inForeground() || viewedRoom() != frame.roomId)
        co_return false;
    const QString device = co_await deviceId();
    co_return frame.deviceIds.contains(device);
}

QCoro::Task<bool> AlertPresenter::shouldPresent(AlertFrame frame)
{
    const QString device = co_await deviceId();
    if (!frame.deviceIds.contains(device))
        co_return false;
    if (frame.isRoomAlert()) {
        if (inForeground() && viewedRoom() == frame.roomId)
            co_return false;
        const Json seq = frame.serverSeqId ? Json(*frame.serverSeqId) : Json(nullptr);
        co_return !ChatNotificationReadGuard::isPushAlreadyRead(prefs(), frame.roomId, seq);
    }
    co_return !ChatNotificationReadGuard::isPanelAlreadyRead(prefs(), frame.createdAt, frame.panelId);
}

QCoro::Task<void> AlertPresenter::present(AlertFrame frame)
{
    const bool sound = soundAllowed(frame);
    if (_ports.banners)
        co_await _ports.banners->showAlert(std::move(frame), sound);
}

QCoro::Task<void> AlertPresenter::onAlert(InboxEvent event)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<AlertFrame> frame = AlertFrame::tryParse(event.data, event.recipientId);
    if (!frame)
        co_return;
    if (frame->badge && _ports.badge)
        _ports.badge->setServerBadgeCount(*frame->badge);
    const bool reading = co_await isReadingRoomOf(*frame);
    if (reading) {
        if (alive.isAlive() && soundAllowed(*frame)) {
            if (_ports.playMessageSound)
                _ports.playMessageSound();
            else
                CallAudioService::instance().playMessageNotification();
        }
        co_return;
    }
    if (!alive.isAlive())
        co_return;
    const bool show = co_await shouldPresent(*frame);
    if (!show || !alive.isAlive())
        co_return;
    if (const std::optional<QString> user = _userId) {
        std::shared_ptr<NotificationLedgerBackend> backend = _ports.ledger ? _ports.ledger(*user) : nullptr;
        NotificationLedger ledger = backend ? NotificationLedger(std::move(backend)) : NotificationLedger::forUser(*user);
        const bool claimed = co_await ledger.tryClaim(frame->alertId);
        if (!claimed || !alive.isAlive())
            co_return;
    }
    co_await present(*frame);
}

void AlertPresenter::onMessageDeleted(const InboxEvent& event)
{
    const QString id = alert_presenter_detail::presenterText(event.data, "id");
    if (!id.isEmpty() && _ports.banners)
        spawn(_ports.banners->clearMessageAlerts({id}), "clearing a deleted message's banner");
}

void AlertPresenter::applyBadge(const InboxEvent& event)
{
    const auto it = event.data.is_object() ? event.data.find("badge") : event.data.end();
    if (it != event.data.end() && it->is_number_integer() && _ports.badge)
        _ports.badge->setServerBadgeCount(it->get<qint64>());
}

QCoro::Task<void> AlertPresenter::onDismiss(InboxEvent event)
{
    applyBadge(event);
    if (event.roomId.isEmpty() || !_ports.banners)
        co_return;
    LocalNotificationService* banners = _ports.banners;
    try {
        const QString origin = alert_presenter_detail::presenterText(event.data, "origin_device_id");
        if (!origin.isEmpty()) {
            const QString here = co_await deviceId();
            if (origin == here)
                co_return;
        }
        const auto seq = event.data.find("read_through_seq");
        const std::optional<qint64> readThrough =
            seq == event.data.end() ? std::nullopt : ChatNotificationReadGuard::parseSeq(*seq);
        co_await banners->clearForRoom(event.roomId, readThrough);
    } catch (...) {
        logCaughtFailure(alert_presenter_detail::presenterLog(), "clearing banners read on another device");
    }
}

QCoro::Task<void> AlertPresenter::onPanelRead(InboxEvent event)
{
    applyBadge(event);
    QStringList ids;
    const auto list = event.data.is_object() ? event.data.find("ids") : event.data.end();
    if (list != event.data.end() && list->is_array()) {
        for (const Json& id : *list)
            ids << (id.is_string() ? QString::fromStdString(id.get<std::string>()) : displayText(id));
    }
    const auto all = event.data.is_object() ? event.data.find("all") : event.data.end();
    const bool everything = all != event.data.end() && all->is_boolean() && all->get<bool>();
    if (_ports.banners)
        co_await _ports.banners->clearPanelAlerts(ids, everything);
}

} // namespace tolvik
