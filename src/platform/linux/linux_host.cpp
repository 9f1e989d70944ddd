#include "platform/linux/linux_host.h"

#include "platform/host_channels.h"
#include "platform/linux/linux_capture_host.h"
#include "platform/linux/linux_cli_setup.h"
#include "platform/linux/linux_notification_host.h"
#include "platform/linux/notification_ledger_file.h"
#include "platform/linux/tracker_signals/linux_tracker_host.h"

#include <nlohmann/json.hpp>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<Json> linuxQuitControl(QString method, Json /*args*/)
{
    // Nothing on Linux holds a quit back (no app-level Cmd+Q guard), so a
    // quit asked for is always allowed.
    if (method == QLatin1String("confirmQuit"))
        co_return Json{{"allowed", true}};
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxHost::kQuitControlChannel), method);
}

[[nodiscard]] QCoro::Task<Json> linuxUpdates(QString /*method*/, Json /*args*/)
{
    // Updates come from the distribution's package manager, never from the app.
    co_return Json{{"supported", false}, {"updateAvailable", false}};
}

[[nodiscard]] QCoro::Task<Json> linuxSilentMode(QString method, Json /*args*/)
{
    // The desktop exposes no ringer switch; calls always ring.
    if (method == QLatin1String("isSilent"))
        co_return Json(false);
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxHost::kSilentModeChannel), method);
}

[[nodiscard]] QCoro::Task<Json> linuxCallHold(QString method, Json /*args*/)
{
    if (method == QLatin1String("setCallHeld"))
        co_return Json(nullptr);
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxHost::kCallHoldChannel), method);
}

std::optional<QString>& linuxActiveChatId()
{
    static std::optional<QString> chatId;
    return chatId;
}

[[nodiscard]] QCoro::Task<Json> linuxNotifications(QString method, Json args)
{
    if (method == QLatin1String("setActiveChatId")) {
        const auto chat = args.is_object() ? args.find("chat_id") : args.end();
        linuxActiveChatId() = chat != args.end() && chat->is_string()
                                  ? std::optional<QString>(QString::fromStdString(chat->get<std::string>()))
                                  : std::nullopt;
        co_return Json();
    }
    // Freedesktop banners carry their actions with each banner: nothing to register up front.
    if (method == QLatin1String("setupNotificationCategories"))
        co_return Json();
    if (LinuxNotificationHost::handles(method))
        co_return co_await LinuxNotificationHost::instance().handle(method, args);
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxHost::kNotificationsChannel), method);
}

[[nodiscard]] QCoro::Task<Json> linuxComposerKeyboard(QString /*method*/, Json /*args*/)
{
    // No host attachment panel or keyboard on the desktop: every call, "hideAttachmentPanel"
    // included, is answered with nothing.
    co_return Json();
}

[[nodiscard]] QCoro::Task<Json> linuxApnsEnvironment(QString method, Json /*args*/)
{
    // No push service registers this device, so there is no sandbox to report.
    if (method == QLatin1String("get"))
        co_return Json("production");
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxHost::kApnsEnvironmentChannel), method);
}

} // namespace

std::optional<QString> LinuxHost::activeChatId()
{
    return linuxActiveChatId();
}

void LinuxHost::install(HostChannels& channels)
{
    channels.setHandler(QString::fromLatin1(kQuitControlChannel), &linuxQuitControl);
    channels.setHandler(QString::fromLatin1(kUpdatesChannel), &linuxUpdates);
    channels.setHandler(QString::fromLatin1(kSilentModeChannel), &linuxSilentMode);
    channels.setHandler(QString::fromLatin1(kNotificationsChannel), &linuxNotifications);
    channels.setHandler(QString::fromLatin1(kNotificationLedgerChannel),
                        NotificationLedgerFile::channelHandler(NotificationLedgerFile::defaultFolder()));
    channels.setHandler(QString::fromLatin1(kComposerKeyboardChannel), &linuxComposerKeyboard);
    channels.setHandler(QString::fromLatin1(kApnsEnvironmentChannel), &linuxApnsEnvironment);
    channels.setHandler(QString::fromLatin1(kCallHoldChannel), &linuxCallHold);
    LinuxCliSetup::install(channels);
    LinuxCaptureHost::install(channels);
    LinuxTrackerHost::install(channels);
}

} // namespace tolvik
