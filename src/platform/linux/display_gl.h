#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvik {

// What decides, without making a GL context, whether GL on this display can only be rendered in
// software (Mesa's llvmpipe or softpipe): making a context to ask its renderer would map the very
// driver the answer is meant to spare.
struct DisplayGlFacts
{
    QString platform;            // Qt's platform name: "xcb", "wayland", "offscreen", ...
    QByteArray alwaysSoftware;   // LIBGL_ALWAYS_SOFTWARE
    QByteArray galliumDriver;    // GALLIUM_DRIVER
    bool gpuDevice = false;      // a DRM node (/dev/dri/card*, renderD*) or NVIDIA's device the process can open
    // On X11, whether the server offers direct rendering (DRI3, DRI2 or NVIDIA's GLX); unknown elsewhere.
    std::optional<bool> xDirectRendering;
};

// True when GL here is software only: asked for by LIBGL_ALWAYS_SOFTWARE or a software Gallium
// driver, no GPU device to render with, an X server without direct rendering (Xvfb, most VNC
// servers), or the offscreen platform. Other platforms decide for themselves (false).
bool displayGlIsSoftwareOnly(const DisplayGlFacts& facts);

// This process's facts; call with the GUI application made (the X server is asked over Qt's own
// connection: one extension query each, no context).
DisplayGlFacts currentDisplayGlFacts();

} // namespace tolvik
