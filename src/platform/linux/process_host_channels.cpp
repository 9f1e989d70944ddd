#include "platform/host_channels.h"

#include "platform/linux/linux_host.h"

namespace tolvik {

namespace {
HostChannels* processHostChannelsOverride = nullptr;
} // namespace

HostChannels& HostChannels::instance()
{
    if (processHostChannelsOverride)
        return *processHostChannelsOverride;
    static HostChannels* process = [] {
        auto* channels = new HostChannels();
        LinuxHost::install(*channels);
        return channels;
    }();
    return *process;
}

void HostChannels::setInstanceForTesting(HostChannels* channels)
{
    processHostChannelsOverride = channels;
}

} // namespace tolvik
