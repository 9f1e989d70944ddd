#pragma once

#include "platform/linux/screen_cast_portal.h"
#include "services/calls/media/call_media_client.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace tolvik {

// What one share source id names: a whole screen (its area in device pixels
// of the X root), one top-level window, or a desktop portal's PipeWire stream.
struct GstScreenCaptureTarget
{
    enum class Kind { screen, window, portal };
    Kind kind = Kind::screen;
    QRect area;         // in device pixels: the screen's place on the root, the window's or the stream's size
    quint32 window = 0; // window: the X window id
    int pipeWireFd = -1; // portal: the PipeWire remote's fd
    quint32 node = 0;    // portal: the stream's node on that remote
    bool operator==(const GstScreenCaptureTarget&) const = default;
};

// The desktop capturer of the GStreamer client. On X11: screens from QScreen,
// windows from the window manager's client list, 16:9 thumbnails by grabbing
// them, captured by ximagesrc. On Wayland the desktop portal's dialog picks
// (one listed entry opens it), captured by pipewiresrc. Either way the same
// VP8 branch a publisher peer sends.
class GstScreenCapture
{
public:
    // The one entry a Wayland session lists: choosing it opens the portal's dialog.
    static constexpr const char* kPortalId = "portal:1";
    // The RTP payload type of the screen track beside the camera's 96.
    static constexpr int kPayload = 97;
    // How often a share looks whether its window (or screen) is still there.
    static constexpr int kLostCheckMs = 1000;

    // The session draws through Wayland (Qt's platform, or the desktop's session type
    // under XWayland): X capture would see only X clients there.
    static bool onWayland();
    // The capture element of this session (ximagesrc on X11, pipewiresrc on Wayland)
    // and the encoder are installed.
    static bool available();
    // The sources to offer on Wayland: one portal entry, "Screen 1".
    static QList<MediaScreenShareListing> portalListing();
    // Whether the stream's remote is an open socket, as a PipeWire connection is.
    static bool isPipeWireRemote(const ScreenCastStream& stream);
    // The target of a stream the portal started.
    static GstScreenCaptureTarget portalTarget(const ScreenCastStream& stream);
    // ximagesrc speaks Xlib: a shared window that closes fails its next request, and Xlib's
    // default handler would end the program. Called before a capture starts, this makes X errors
    // quiet (as Qt on X11 does too), so the capture stops with an error of its own instead.
    static void keepXErrorsToTheCapture();
    // Screens as "screen:<index>", windows as "window:<id>", titles as the
    // window manager has them (the engine trims and filters); on Wayland the
    // portal entry. Throws when there is neither.
    static QList<MediaScreenShareListing> list(QSize thumbnail);
    // The top-level windows of `display` (DISPLAY when empty) with their titles,
    // in the window manager's order; without thumbnails.
    static QList<MediaScreenShareListing> listWindows(const QByteArray& display = {});

    // The target of an id from list(); none for an id it did not make, or a
    // screen that is gone. No id reaches a pipeline description as text.
    static std::optional<GstScreenCaptureTarget> targetOf(const QString& id);
    // The default share: the primary screen.
    static std::optional<GstScreenCaptureTarget> primaryScreen();

    // The size a capture of `source` is sent at: fitted inside the capture's
    // width and height, even numbers, never scaled up.
    static QSize sentSize(QSize source, const MediaScreenCapture& capture);
    // A gst-launch branch that captures `target` at the capture's frame rate and
    // size and ends in RTP (VP8, `payload`) into the element named "webrtc".
    static QString branch(const GstScreenCaptureTarget& target, const MediaScreenCapture& capture, int payload);
    // The same capture and encoder, ending in a fakesink: what the bench runs.
    static QString encodeOnly(const GstScreenCaptureTarget& target, const MediaScreenCapture& capture);
};

// This device's screen share in one room: the track the service gave and what it captures.
struct GstScreenShare
{
    QString sid;
    std::optional<QString> sourceId; // none: the primary screen
    GstScreenCaptureTarget target;
    MediaScreenCapture capture;
    ScreenCastPick portal; // a portal share: keeps its PipeWire remote open while it lasts

    bool active() const { return !sid.isEmpty(); }
    // The branch the publisher sends; none while not sharing.
    std::optional<QString> branch() const;
    // Shared, and the captured window (or screen) is no longer there.
    bool lost() const;
};

} // namespace tolvik
