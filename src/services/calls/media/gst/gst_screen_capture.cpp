#include "services/calls/media/gst/gst_screen_capture.h"

#include "utils/logging/logging.h"

#include <gst/gst.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#if TOLVIK_HAS_XCB_EWMH
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#endif

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

const QLatin1String kScreenPrefix("screen:");
const QLatin1String kWindowPrefix("window:");

// ximagesrc reads the X display whatever Qt draws with (tests draw offscreen); under Wayland an
// X display may exist too, but it shows only the X clients: no capture there.
bool onX11()
{
    if (GstScreenCapture::onWayland())
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

#if TOLVIK_HAS_XCB_EWMH
// One X connection of our own, for reading the window manager's properties.
struct XConnection
{
    explicit XConnection(const QByteArray& display)
    {
        connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection))
            return;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh);
        ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
    }
    ~XConnection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(connection);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return ewmhReady; }

    xcb_connection_t* connection = nullptr;
    int screenNumber = 0;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
};

QString windowTitle(XConnection& x, xcb_window_t window)
{
    xcb_ewmh_get_utf8_strings_reply_t name{};
    if (xcb_ewmh_get_wm_name_reply(&x.ewmh, xcb_ewmh_get_wm_name(&x.ewmh, window), &name, nullptr)) {
        const QString title = QString::fromUtf8(name.strings, int(name.strings_len));
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        return title;
    }
    // Older clients name themselves only by the ICCCM title (Latin-1).
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x.connection, xcb_get_property(x.connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024), nullptr);
    QString title;
    if (reply) {
        title = QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(reply)),
                                    xcb_get_property_value_length(reply));
        free(reply);
    }
    return title;
}

#endif

QByteArray thumbnailBytes(const QPixmap& grabbed, QSize box)
{
    if (grabbed.isNull() || box.isEmpty())
        return {};
    const QImage scaled = grabbed.toImage().scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    scaled.save(&buffer, "JPG", 85);
    return bytes;
}

QString capturePart(const GstScreenCaptureTarget& target, const MediaScreenCapture& capture)
{
    // Only numbers we read from the X server or the portal reach the description.
    QString source = QStringLiteral("ximagesrc use-damage=false show-pointer=true ");
    if (target.kind == GstScreenCaptureTarget::Kind::portal) {
        // The compositor sends frames only when something changes: keepalive repeats the last
        // one, videorate holds the sent rate steady.
        source = QStringLiteral("pipewiresrc fd=%1 path=%2 do-timestamp=true keepalive-time=1000 always-copy=true "
                                "! videoconvert ! videorate ")
                     .arg(target.pipeWireFd)
                     .arg(target.node);
    } else if (target.kind == GstScreenCaptureTarget::Kind::window) {
        source += QStringLiteral("xid=%1 ").arg(target.window);
    } else {
        source += QStringLiteral("startx=%1 starty=%2 endx=%3 endy=%4 ")
                      .arg(target.area.left())
                      .arg(target.area.top())
                      .arg(target.area.right())
                      .arg(target.area.bottom());
    }
    const QSize sent = GstScreenCapture::sentSize(target.area.size(), capture);
    const int fps = std::clamp(std::min(capture.fps, capture.maxFrameRate), 1, 60);
    return source
        + QStringLiteral("! video/x-raw,framerate=%1/1 ! queue max-size-buffers=2 leaky=downstream ! videoscale ! "
                         "video/x-raw,width=%2,height=%3 ! videoconvert chroma-mode=none dither=none ! "
                         "video/x-raw,format=I420 ! ")
              .arg(fps)
              .arg(sent.width())
              .arg(sent.height())
        // Real time and constant rate, one thread and no look-ahead: a full-HD share stays within
        // a third of a core (bench/calls/screen_share_bench.cpp); a share is read, so frames drop
        // before the picture blurs.
        + QStringLiteral("vp8enc deadline=1 cpu-used=16 end-usage=cbr target-bitrate=%1 keyframe-max-dist=%2 "
                         "static-threshold=100 threads=1 lag-in-frames=0 ")
              .arg(std::max(100'000, capture.maxBitrate))
              .arg(fps * 4);
}

} // namespace

bool GstScreenCapture::onWayland()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

QList<MediaScreenShareListing> GstScreenCapture::portalListing()
{
    MediaScreenShareListing entry;
    entry.id = QString::fromLatin1(kPortalId);
    entry.isScreen = true;
    entry.name = QStringLiteral("Screen 1");
    return {entry};
}

bool GstScreenCapture::isPipeWireRemote(const ScreenCastStream& stream)
{
    return stream.isPipeWireRemote();
}

GstScreenCaptureTarget GstScreenCapture::portalTarget(const ScreenCastStream& stream)
{
    GstScreenCaptureTarget target;
    target.kind = GstScreenCaptureTarget::Kind::portal;
    target.pipeWireFd = stream.remote.fileDescriptor();
    target.node = stream.node;
    // Without a size the capture's own box is sent; the stream is scaled into it.
    target.area = QRect(QPoint(0, 0), stream.size.isEmpty() ? QSize(1920, 1080) : stream.size);
    return target;
}

QList<MediaScreenShareListing> GstScreenCapture::list(QSize thumbnail)
{
    if (onWayland())
        return portalListing();
    if (!onX11())
        throw std::runtime_error("the screens of this desktop can be listed only on X11");
    QList<MediaScreenShareListing> listing;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        MediaScreenShareListing entry;
        entry.id = kScreenPrefix + QString::number(i);
        entry.isScreen = true;
        entry.name = screens[i]->name();
        const QByteArray bytes = thumbnailBytes(screens[i]->grabWindow(0), thumbnail);
        if (!bytes.isEmpty())
            entry.thumbnail = bytes;
        listing.append(std::move(entry));
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    for (MediaScreenShareListing& entry : listWindows()) {
        if (primary) {
            const QByteArray bytes =
                thumbnailBytes(primary->grabWindow(entry.id.mid(kWindowPrefix.size()).toULongLong()), thumbnail);
            if (!bytes.isEmpty())
                entry.thumbnail = bytes;
        }
        listing.append(std::move(entry));
    }
    return listing;
}

QList<MediaScreenShareListing> GstScreenCapture::listWindows(const QByteArray& display)
{
#if !TOLVIK_HAS_XCB_EWMH
    Q_UNUSED(display);
    throw std::runtime_error("this build lists no windows (built without xcb-ewmh)");
#else
    XConnection x(display);
    if (!x.ok())
        throw std::runtime_error("no X display to list windows on");
    QList<MediaScreenShareListing> windows;
    xcb_ewmh_get_windows_reply_t clients{};
    if (!xcb_ewmh_get_client_list_reply(&x.ewmh, xcb_ewmh_get_client_list(&x.ewmh, x.screenNumber), &clients,
                                        nullptr))
        return windows; // no window manager keeps a list
    for (uint32_t i = 0; i < clients.windows_len; ++i) {
        MediaScreenShareListing entry;
        entry.id = kWindowPrefix + QString::number(clients.windows[i]);
        entry.name = windowTitle(x, clients.windows[i]);
        windows.append(std::move(entry));
    }
    xcb_ewmh_get_windows_reply_wipe(&clients);
    return windows;
#endif
}

std::optional<GstScreenCaptureTarget> GstScreenCapture::targetOf(const QString& id)
{
    bool number = false;
    if (id.startsWith(kScreenPrefix)) {
        const int index = id.mid(kScreenPrefix.size()).toInt(&number);
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (!number || index < 0 || index >= screens.size())
            return std::nullopt;
        const QScreen* screen = screens[index];
        const double ratio = screen->devicePixelRatio();
        const QRect logical = screen->geometry();
        GstScreenCaptureTarget target;
        target.area = QRect(int(logical.x() * ratio), int(logical.y() * ratio), int(logical.width() * ratio),
                            int(logical.height() * ratio));
        return target;
    }
    if (id.startsWith(kWindowPrefix)) {
        const quint32 window = id.mid(kWindowPrefix.size()).toUInt(&number);
        if (!number || window == 0)
            return std::nullopt;
#if !TOLVIK_HAS_XCB_EWMH
        return std::nullopt;
#else
        XConnection x({});
        if (!x.ok())
            return std::nullopt;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        GstScreenCaptureTarget target;
        target.kind = GstScreenCaptureTarget::Kind::window;
        target.window = window;
        target.area = QRect(0, 0, geometry->width, geometry->height);
        free(geometry);
        return target;
#endif
    }
    return std::nullopt;
}

std::optional<GstScreenCaptureTarget> GstScreenCapture::primaryScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = int(screens.indexOf(QGuiApplication::primaryScreen()));
    return targetOf(kScreenPrefix + QString::number(std::max(index, 0)));
}

QSize GstScreenCapture::sentSize(QSize source, const MediaScreenCapture& capture)
{
    if (source.isEmpty())
        return QSize(2, 2);
    QSize sent = source;
    if (sent.width() > capture.width || sent.height() > capture.height)
        sent = source.scaled(QSize(capture.width, capture.height), Qt::KeepAspectRatio);
    return QSize(std::max(2, sent.width() & ~1), std::max(2, sent.height() & ~1));
}

QString GstScreenCapture::branch(const GstScreenCaptureTarget& target, const MediaScreenCapture& capture, int payload)
{
    return capturePart(target, capture)
        + QStringLiteral("! rtpvp8pay pt=%1 ! capsfilter name=screen_rtp "
                         "caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=%1\" ! webrtc. ")
              .arg(payload);
}

QString GstScreenCapture::encodeOnly(const GstScreenCaptureTarget& target, const MediaScreenCapture& capture)
{
    return capturePart(target, capture) + QStringLiteral("! fakesink sync=false");
}

#if TOLVIK_HAS_XCB_EWMH
namespace {
int quietXError(Display* /*display*/, XErrorEvent* error)
{
    qCDebug(logCategory("calls.media")) << "X error" << int(error->error_code) << "of request"
                                        << int(error->request_code) << "during a screen capture";
    return 0;
}
} // namespace
#endif

void GstScreenCapture::keepXErrorsToTheCapture()
{
#if TOLVIK_HAS_XCB_EWMH
    XSetErrorHandler(&quietXError);
#endif
}

bool GstScreenCapture::available()
{
    const bool wayland = onWayland();
    if (!wayland && !onX11())
        return false;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    for (const char* name : {wayland ? "pipewiresrc" : "ximagesrc", "vp8enc", "rtpvp8pay", "videoscale",
                             "videoconvert", wayland ? "videorate" : "videoconvert"}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

std::optional<QString> GstScreenShare::branch() const
{
    if (!active())
        return std::nullopt;
    return GstScreenCapture::branch(target, capture, GstScreenCapture::kPayload);
}

bool GstScreenShare::lost() const
{
    if (!active())
        return false;
    // A portal stream has no window to look for: the desktop ends it from its own sharing sign.
    if (target.kind == GstScreenCaptureTarget::Kind::portal)
        return false;
    if (!sourceId)
        return !GstScreenCapture::primaryScreen();
    return !GstScreenCapture::targetOf(*sourceId);
}

} // namespace tolvik
