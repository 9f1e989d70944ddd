#include "services/presence/active_presence_service.h"

#include "platform/host_channels.h"
#include "services/device/device_info_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/idle_watcher.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

#include <QGuiApplication>

namespace tolvik {

namespace {

bool activePresenceAppInFront()
{
    // Before the application object exists nothing can be behind anything.
    if (!QGuiApplication::instance())
        return true;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

ActivePresenceService::ActivePresenceService(ChatGateway& gateway)
    : ActivePresenceService(gateway, Options{})
{
}

ActivePresenceService::ActivePresenceService(ChatGateway& gateway, Options options)
    : _gateway(gateway)
    , _options(std::move(options))
{
    if (!_options.appInFront)
        _options.appInFront = activePresenceAppInFront;
}

ActivePresenceService::~ActivePresenceService()
{
    _alive.invalidate();
    _debounce.cancel();
    if (_removeOpenHook)
        _removeOpenHook();
    if (_removeIdleWatch)
        _removeIdleWatch();
}

bool ActivePresenceService::isIdle() const
{
    return _options.idle && _options.idle->idle();
}

QCoro::Task<void> ActivePresenceService::init(QString deviceId, QString userId)
{
    if (_userId == userId && _deviceId == deviceId)
        co_return;
    if (_userId)
        dispose();
    _userId = userId;
    _deviceId = deviceId;
    _foreground = _options.appInFront();
    ensureGatewayHook();
    spawn(publishCurrent(), "presence publish");
}

QCoro::Task<void> ActivePresenceService::startForUser(QString userId)
{
    if (userId.isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        const QString deviceId = co_await DeviceInfoService::instance().getDeviceId();
        if (alive.isAlive() && !deviceId.isEmpty())
            co_await init(deviceId, userId);
    } catch (...) {
        // Without a device id this device reports no presence.
        logCaughtFailure(logCategory("presence"), "starting presence", QtDebugMsg);
    }
}

void ActivePresenceService::setActiveChat(std::optional<QString> roomId)
{
    _activeChatId = std::move(roomId);
    scheduleDebounced();
}

void ActivePresenceService::setForeground(bool foreground)
{
    if (foreground == _foreground)
        return;
    _foreground = foreground;
    scheduleDebounced();
}

void ActivePresenceService::setInCall(bool inCall)
{
    if (inCall == _inCall)
        return;
    _inCall = inCall;
    sendPresenceFrame();
}

void ActivePresenceService::viewDocument(const QString& documentId)
{
    _documentId = documentId;
    sendPresenceFrame();
}

void ActivePresenceService::leaveDocument(const QString& documentId)
{
    if (_documentId != documentId)
        return;
    _documentId.reset();
    sendPresenceFrame();
}

void ActivePresenceService::dispose()
{
    _debounce.cancel();
    if (_removeOpenHook)
        std::exchange(_removeOpenHook, {})();
    if (_removeIdleWatch)
        std::exchange(_removeIdleWatch, {})();
    if (_options.idle)
        _options.idle->reset();
    _lastFrame.reset();
    _userId.reset();
    _deviceId.reset();
    _activeChatId.reset();
    _documentId.reset();
    _foreground = true;
    _inCall = false;
}

void ActivePresenceService::scheduleDebounced()
{
    _debounce.cancel();
    const AliveGuard alive = _alive.guard();
    _debounce = Scheduler::instance().singleShot(kDebounceMs, [this, alive] {
        if (alive.isAlive())
            spawn(publishCurrent(), "presence publish");
    });
}

QCoro::Task<void> ActivePresenceService::publishCurrent()
{
    const AliveGuard alive = _alive.guard();
    co_await publishToNative(_activeChatId);
    if (alive.isAlive())
        sendPresenceFrame();
}

QCoro::Task<void> ActivePresenceService::publishToNative(std::optional<QString> chatId)
{
    if (!_options.host)
        co_return;
    HostChannels& host = *_options.host;
    try {
        Json args = Json::object();
        args["chat_id"] = chatId ? Json(chatId->toStdString()) : Json();
        co_await host.invoke(QString::fromLatin1("tolvik/notifications"), QString::fromLatin1("setActiveChatId"),
                             std::move(args));
    } catch (...) {
        // The host may not listen; the open chat is only a hint to it.
        logCaughtFailure(logCategory("presence"), "telling the host the open chat", QtDebugMsg);
    }
}

void ActivePresenceService::sendPresenceFrame()
{
    if (!_deviceId)
        return;
    if (!_gateway.isConnected())
        return;
    const bool idleNow = isIdle();
    const QString text = QString::fromStdString(
        presenceFrameData(_activeChatId, *_deviceId, _documentId, _foreground, idleNow, _inCall).dump());
    if (_lastFrame == text)
        return;
    _lastFrame = text;
    _gateway.sendPresence(_activeChatId, *_deviceId, _documentId, _foreground, idleNow, _inCall);
}

void ActivePresenceService::ensureGatewayHook()
{
    const AliveGuard alive = _alive.guard();
    if (!_removeIdleWatch && _options.idle) {
        _removeIdleWatch = _options.idle->watch([this, alive] {
            if (alive.isAlive())
                sendPresenceFrame();
        });
    }
    if (_removeOpenHook)
        _removeOpenHook();
    // A new connection knows nothing of this device: send the current frame.
    _removeOpenHook = _gateway.onOpen([this, alive] {
        if (!alive.isAlive())
            return;
        _lastFrame.reset();
        sendPresenceFrame();
    });
}

} // namespace tolvik
