#include "platform/window_channel.h"

namespace tolvik {

bool isChannelUnregistered(const std::exception& failure)
{
    const auto* channelError = dynamic_cast<const HostChannelError*>(&failure);
    return channelError && channelError->code() == WindowChannel::kUnregistered;
}

} // namespace tolvik
