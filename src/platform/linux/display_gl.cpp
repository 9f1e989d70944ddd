#include "platform/linux/display_gl.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#if TOLVIK_HAS_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace tolvik {

namespace {

bool displayGlFlagSet(const QByteArray& value)
{
    const QByteArray v = value.trimmed().toLower();
    return !v.isEmpty() && v != "0" && v != "false" && v != "no";
}

bool displayGlGpuDevice()
{
    const QStringList nodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System);
    for (const QString& node : nodes) {
        if (QFileInfo(QStringLiteral("/dev/dri/") + node).isReadable())
            return true;
    }
    // NVIDIA's own driver renders without DRM nodes when its modesetting module is not loaded.
    return QFileInfo(QStringLiteral("/dev/nvidiactl")).isReadable();
}

#if TOLVIK_HAS_XCB
std::optional<bool> displayGlXDirectRendering()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // All three asked at once: one round trip.
    const char* const names[] = {"DRI3", "DRI2", "NV-GLX"};
    xcb_query_extension_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    bool present = false;
    for (const xcb_query_extension_cookie_t& cookie : cookies) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
        present = present || (reply && reply->present);
        std::free(reply);
    }
    return present;
}
#endif

} // namespace

bool displayGlIsSoftwareOnly(const DisplayGlFacts& facts)
{
    // Offscreen pictures gain nothing from a GPU, and the offscreen platform's GL over a display
    // is Mesa's software GLX.
    if (facts.platform == QLatin1String("offscreen") || facts.platform == QLatin1String("minimal"))
        return true;
    const bool x11 = facts.platform == QLatin1String("xcb");
    if (!x11 && !facts.platform.startsWith(QLatin1String("wayland")))
        return false;
    if (displayGlFlagSet(facts.alwaysSoftware))
        return true;
    const QByteArray gallium = facts.galliumDriver.trimmed().toLower();
    if (gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swrast")
        return true;
    if (!facts.gpuDevice)
        return true;
    return x11 && facts.xDirectRendering == false;
}

DisplayGlFacts currentDisplayGlFacts()
{
    DisplayGlFacts facts;
    facts.platform = QGuiApplication::platformName();
    facts.alwaysSoftware = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.galliumDriver = qgetenv("GALLIUM_DRIVER");
    facts.gpuDevice = displayGlGpuDevice();
#if TOLVIK_HAS_XCB
    if (facts.platform == QLatin1String("xcb"))
        facts.xDirectRendering = displayGlXDirectRendering();
#endif
    return facts;
}

} // namespace tolvik
