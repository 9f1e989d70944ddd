#pragma once

#include <QString>

namespace tolvik {

class HostChannels;

// The screen-capture permission of "tolvik/capture_engine" on Linux. X11 asks
// nobody: any client may read the screen, so the answer is yes whenever the
// program runs on X11. A Wayland session shares only through its desktop
// portal, whose capture this program does not carry yet: the answer is no.
class LinuxCaptureHost
{
public:
    static constexpr const char* kChannel = "tolvik/capture_engine";

    // Whether screen capture works under Qt's platform plugin `platformName`.
    static bool captureAvailable(const QString& platformName);
    static void install(HostChannels& channels);
};

} // namespace tolvik
