#pragma once

#include <QString>

namespace tolvik {

class HostChannels;

// The screen-capture permission of "tolvik/capture_engine" on Linux. X11 asks
// nobody: any client may read the screen. A Wayland session shares only
// through its desktop portal, whose own dialog is where the user consents
// (screen_cast_portal.h): there is nothing to ask before it. Elsewhere
// (offscreen, minimal) there is no screen to capture: the answer is no.
class LinuxCaptureHost
{
public:
    static constexpr const char* kChannel = "tolvik/capture_engine";

    // Whether screen capture works under Qt's platform plugin `platformName`.
    static bool captureAvailable(const QString& platformName);
    static void install(HostChannels& channels);
};

} // namespace tolvik
