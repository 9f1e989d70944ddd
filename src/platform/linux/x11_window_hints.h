#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QWindow;

namespace tolvik {

// A top-level window's EWMH hints on X11: staying above other windows (_NET_WM_STATE_ABOVE) and
// showing on every desktop (_NET_WM_STATE_STICKY, _NET_WM_DESKTOP 0xFFFFFFFF). A shown window under
// a window manager is changed by the client messages the manager acts on; a hidden window, or any
// window when no manager runs, gets the properties written directly, which is what a manager reads
// when it takes the window on.
class X11WindowHints
{
public:
    static constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;

    // Whether this process speaks X11 (the xcb platform, and a build with xcb).
    static bool available();

    // Floats the window above others on every desktop, or takes that back (its desktop becomes
    // the current one again). False when X11 is not available or the window has no X window.
    static bool setFloating(QWindow& window, bool floating);

    // What the window carries now: the atom names of its _NET_WM_STATE and its _NET_WM_DESKTOP.
    static QStringList netWmState(QWindow& window);
    static std::optional<std::uint32_t> desktop(QWindow& window);
    // Its X window was destroyed by another client (the widget still thinks it is there): such a
    // window shows nothing again and has to be made anew. False off X11 and for a window not made.
    static bool lost(QWindow& window);
    // The X window holding the input focus (0: none, or X11 not available).
    static std::uint32_t inputFocus();
};

} // namespace tolvik
