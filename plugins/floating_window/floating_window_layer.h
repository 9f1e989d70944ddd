#pragma once

#include <QString>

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

// Keeps a top-level window above the others, on every desktop where the platform lets a client
// ask, without taking the focus from the window that has it.
class FloatingWindowLayer
{
public:
    // Sets the stay-on-top flag on the window handle (a shown window stays shown), puts the X11
    // hints on, and shows and raises the window without activating it. Acts on `window`'s window.
    static void lift(QWidget& window);
    // Undoes lift: the flag and the hints come off; the window stays where and as it is.
    static void release(QWidget& window);
    static FloatingWindowState state(const QWidget& window);
};

} // namespace tolvik
