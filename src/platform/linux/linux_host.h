#pragma once

namespace tolvik {

class HostChannels;

// The host channels Linux answers today. Each later platform feature adds its
// own channel here; whatever is not installed answers "not implemented".
class LinuxHost
{
public:
    static constexpr const char* kQuitControlChannel = "tolvik/quit_control";
    static constexpr const char* kUpdatesChannel = "tolvik/updates";
    static constexpr const char* kSilentModeChannel = "tolvik/silent_mode";

    static void install(HostChannels& channels);
};

} // namespace tolvik
