#include "services/device/app_permission_service.h"

#include "platform/host_channels.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace app_permission_detail {

void noteSettingsFailure(const QString& error)
{
    qCDebug(logCategory("calls.permissions")).noquote()
        << "Could not open the app settings for full-screen calls: " + error;
}

} // namespace app_permission_detail

AppPermissionService& AppPermissionService::instance()
{
    static AppPermissionService service;
    return service;
}

QCoro::Task<bool> AppPermissionService::ensureMicrophoneForCall()
{
    co_return true;
}

QCoro::Task<bool> AppPermissionService::resolveMicrophoneForCall()
{
    co_return co_await ensureMicrophoneForCall();
}

QCoro::Task<CallCapturePermission> AppPermissionService::ensureCameraForCall()
{
    co_return CallCapturePermission::granted;
}

QCoro::Task<CallCapturePermission> AppPermissionService::resolveCapturePermission()
{
    co_return co_await ensureCameraForCall();
}

QCoro::Task<FullScreenCallPermission> AppPermissionService::resolveFullScreenCallPermission()
{
    co_return FullScreenCallPermission::granted;
}

QCoro::Task<void> AppPermissionService::requestMicrophonePermission()
{
    // Desktop Linux has no per-application microphone prompt outside sandboxes;
    // the host may still offer one.
    try {
        co_await HostChannels::instance().invoke(QStringLiteral("tolvik/permissions"),
                                                 QStringLiteral("requestMicrophone"), Json());
    } catch (...) {
        logCaughtFailure(logCategory("device.permissions"), "asking the host for the microphone", QtInfoMsg);
    }
}

QCoro::Task<void> AppPermissionService::openFullScreenCallSettings()
{
    try {
        co_await HostChannels::instance().invoke(QStringLiteral("tolvik/notifications"),
                                                 QStringLiteral("openFullScreenIntentSettings"), Json());
        co_return;
    } catch (...) {
        logCaughtFailure(logCategory("device.permissions"),
                         "opening the full-screen call settings (the app settings come next)", QtInfoMsg);
    }
    try {
        co_await HostChannels::instance().invoke(QStringLiteral("tolvik/app_settings"), QStringLiteral("open"),
                                                 Json());
    } catch (const std::exception& error) {
        app_permission_detail::noteSettingsFailure(QString::fromUtf8(error.what()));
    } catch (...) {
        app_permission_detail::noteSettingsFailure(QStringLiteral("unknown error"));
    }
}

SilentModeService& SilentModeService::instance()
{
    static SilentModeService service;
    return service;
}

QCoro::Task<bool> SilentModeService::isSilent()
{
    try {
        const Json answer = co_await HostChannels::instance().invoke(QStringLiteral("tolvik/silent_mode"),
                                                                      QStringLiteral("isSilent"), Json());
        co_return answer.is_boolean() && answer.get<bool>();
    } catch (...) {
        co_return false;
    }
}

} // namespace tolvik
