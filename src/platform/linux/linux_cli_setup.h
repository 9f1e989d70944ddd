#pragma once

#include <QString>

namespace tolvik {

class HostChannels;

// "tolvik/cli_setup" on Linux. The app offers a developer checkout's script
// found by walking up from the current folder, so it is refused unless the
// developer setting is on; then it is linked into the user's own bin folder
// (~/.local/bin), whatever destination was asked for. Nothing is elevated.
class LinuxCliSetup
{
public:
    static constexpr const char* kChannel = "tolvik/cli_setup";
    // Preferences switch, off unless a developer turns it on.
    static constexpr const char* kDeveloperSettingKey = "developer.install_cli";

    static void install(HostChannels& channels);
    // The user's bin folder: $HOME/.local/bin.
    static QString userBinFolder();
};

} // namespace tolvik
