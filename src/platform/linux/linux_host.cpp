#include "platform/linux/linux_host.h"

#include "platform/host_channels.h"
#include "platform/linux/linux_cli_setup.h"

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

} // namespace

void LinuxHost::install(HostChannels& channels)
{
    channels.setHandler(QString::fromLatin1(kQuitControlChannel), &linuxQuitControl);
    channels.setHandler(QString::fromLatin1(kUpdatesChannel), &linuxUpdates);
    channels.setHandler(QString::fromLatin1(kSilentModeChannel), &linuxSilentMode);
    LinuxCliSetup::install(channels);
}

} // namespace tolvik
