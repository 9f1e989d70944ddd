#include "platform/linux/linux_capture_host.h"

#include "platform/host_channels.h"

#include <nlohmann/json.hpp>

#include <QGuiApplication>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<Json> linuxCaptureEngine(QString method, Json /*args*/)
{
    // Nothing to ask the user on X11, so a request answers as the check does.
    if (method == QLatin1String("checkPermission") || method == QLatin1String("requestPermission"))
        co_return Json(LinuxCaptureHost::captureAvailable(QGuiApplication::platformName()));
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxCaptureHost::kChannel), method);
}

} // namespace

bool LinuxCaptureHost::captureAvailable(const QString& platformName)
{
    return platformName == QLatin1String("xcb");
}

void LinuxCaptureHost::install(HostChannels& channels)
{
    channels.setHandler(QString::fromLatin1(kChannel), &linuxCaptureEngine);
}

} // namespace tolvik
