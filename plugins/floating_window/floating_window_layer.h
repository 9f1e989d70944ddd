#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace tolvik {

// What the platform took of a lift.
enum class FloatingSupport {
    NotAsked,          // not lifted (or released)
    Taken,             // the platform was told (X11: the EWMH hints are on the window)
    NotSupportedHere,  // the platform has no way for a client to ask it (Wayland, offscreen)
};

struct FloatingWindowState
{
    bool requested = false;   // lifted and not released since
    bool onTopHint = false;   // the window handle carries Qt's stay-on-top flag
    FloatingSupport onTop = FloatingSupport::NotAsked;
    FloatingSupport allDesktops = FloatingSupport::NotAsked;

    // "on top, all desktops", "on top", "not supported here" or "not floating".
    QString describe() const;
    bool operator==(const FloatingWindowState&) const = default;
};

// How a floating window is made before it is first shown.
struct FloatingWindowStyle
{
    Qt::WindowType type = Qt::Tool; // Qt::Dialog: one the task bar may list, as a ring
    bool takesFocus = true;         // false: a click on it leaves the focus where it was
};

// The one owner of how a window floats: above the others (X11: _NET_WM_STATE_ABOVE through Qt's
// hint, plus the EWMH hints a lift puts on; Wayland: the hint only, the compositor's choice), and
// never taking the focus from the window that has it.
class FloatingWindowLayer
{
public:
    // Frameless, on top, shown without activating. For a window not shown yet: Qt makes the native
    // window with these flags on its first show.
    static void make(QWidget& window, FloatingWindowStyle style = {});
    // Puts a window above the others, or back among them, and nothing more (no desktop hints, no
    // show); a shown window stays shown, its native window kept.
    static void keepOnTop(QWidget& window, bool onTop);
    // Sets the stay-on-top flag on the window handle (a shown window stays shown), puts the X11
    // hints on, and shows and raises the window without activating it. Acts on `window`'s window.
    static void lift(QWidget& window);
    // Undoes lift: the flag and the hints come off; the window stays where and as it is.
    static void release(QWidget& window);
    static FloatingWindowState state(const QWidget& window);
};

} // namespace tolvik
