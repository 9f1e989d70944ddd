#include "platform/linux/linux_capture_host.h"

#include "platform/host_channels.h"

#include <nlohmann/json.hpp>

#include <QGuiApplication>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<Json> linuxCaptureEngine(QString method, Json /*args*/)
{
    // Nothing to ask the user before capture (X11 lets it, a portal asks in its dialog).
    if (method == QLatin1String("checkPermission") || method == QLatin1String("requestPermission"))
        co_return Json(LinuxCaptureHost::captureAvailable(QGuiApplication::platformName()));
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxCaptureHost::kChannel), method);
}

} // namespace

bool LinuxCaptureHost::captureAvailable(const QString& platformName)
{
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

void LinuxCaptureHost::install(HostChannels& channels)
{
    channels.setHandler(QString::fromLatin1(kChannel), &linuxCaptureEngine);
}

} // namespace tolvik
