#include "platform/linux/x11_window_hints.h"

#include <QGuiApplication>
#include <QWindow>

#if TOLVIK_HAS_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>
#endif

namespace tolvik {

#if TOLVIK_HAS_XCB
namespace {

struct X11HintsFree
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using X11HintsReply = std::unique_ptr<T, X11HintsFree>;

xcb_connection_t* x11HintsConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t x11HintsAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
    const X11HintsReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The X window of a shown or created top-level window; 0 when it has none yet.
xcb_window_t x11HintsWindow(QWindow& window)
{
    return window.handle() ? static_cast<xcb_window_t>(window.winId()) : 0;
}

xcb_window_t x11HintsRoot(xcb_connection_t* connection, xcb_window_t window)
{
    const X11HintsReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? geometry->root : 0;
}

std::vector<std::uint32_t> x11HintsCardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                             xcb_atom_t type)
{
    const X11HintsReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

// An EWMH window manager runs when the root names a check window that names itself.
bool x11HintsManagerRuns(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = x11HintsAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const auto named = x11HintsCardinals(connection, root, check, XCB_ATOM_WINDOW);
    if (named.empty())
        return false;
    const auto self = x11HintsCardinals(connection, named.front(), check, XCB_ATOM_WINDOW);
    return !self.empty() && self.front() == named.front();
}

void x11HintsSend(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                  std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace
#endif

bool X11WindowHints::available()
{
#if TOLVIK_HAS_XCB
    return x11HintsConnection() != nullptr;
#else
    return false;
#endif
}

bool X11WindowHints::setFloating(QWindow& window, bool floating)
{
#if TOLVIK_HAS_XCB
    xcb_connection_t* connection = x11HintsConnection();
    const xcb_window_t id = connection ? x11HintsWindow(window) : 0;
    const xcb_window_t root = id ? x11HintsRoot(connection, id) : 0;
    if (!root)
        return false;
    const xcb_atom_t state = x11HintsAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = x11HintsAtom(connection, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t sticky = x11HintsAtom(connection, "_NET_WM_STATE_STICKY");
    // Qt adds this older name beside ABOVE; taking floating back takes both.
    const xcb_atom_t staysOnTop = x11HintsAtom(connection, "_NET_WM_STATE_STAYS_ON_TOP");
    const xcb_atom_t desktop = x11HintsAtom(connection, "_NET_WM_DESKTOP");
    const auto current = x11HintsCardinals(connection, root, x11HintsAtom(connection, "_NET_CURRENT_DESKTOP"),
                                           XCB_ATOM_CARDINAL);

    if (window.isVisible() && x11HintsManagerRuns(connection, root)) {
        // 1 add, 0 remove; the last value says an application asks.
        x11HintsSend(connection, root, id, state, floating ? 1 : 0, above, sticky, 1);
        if (floating || !current.empty())
            x11HintsSend(connection, root, id, desktop, floating ? kAllDesktops : current.front(), 1, 0, 0);
    } else {
        std::vector<std::uint32_t> atoms = x11HintsCardinals(connection, id, state, XCB_ATOM_ATOM);
        std::erase_if(atoms, [&](std::uint32_t atom) {
            return atom == above || atom == sticky || (!floating && atom == staysOnTop);
        });
        if (floating) {
            atoms.push_back(above);
            atoms.push_back(sticky);
        }
        if (atoms.empty())
            xcb_delete_property(connection, id, state);
        else
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        if (floating) {
            const std::uint32_t all = kAllDesktops;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
        } else if (!current.empty()) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                                current.data());
        } else {
            xcb_delete_property(connection, id, desktop);
        }
    }
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(floating);
    return false;
#endif
}

QStringList X11WindowHints::netWmState(QWindow& window)
{
    QStringList names;
#if TOLVIK_HAS_XCB
    xcb_connection_t* connection = x11HintsConnection();
    const xcb_window_t id = connection ? x11HintsWindow(window) : 0;
    if (!id)
        return names;
    for (const std::uint32_t atom :
         x11HintsCardinals(connection, id, x11HintsAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        const X11HintsReply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
        if (name)
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
#else
    Q_UNUSED(window);
#endif
    return names;
}

std::optional<std::uint32_t> X11WindowHints::desktop(QWindow& window)
{
#if TOLVIK_HAS_XCB
    xcb_connection_t* connection = x11HintsConnection();
    const xcb_window_t id = connection ? x11HintsWindow(window) : 0;
    if (!id)
        return std::nullopt;
    const auto values =
        x11HintsCardinals(connection, id, x11HintsAtom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    if (!values.empty())
        return values.front();
#else
    Q_UNUSED(window);
#endif
    return std::nullopt;
}

std::uint32_t X11WindowHints::inputFocus()
{
#if TOLVIK_HAS_XCB
    if (xcb_connection_t* connection = x11HintsConnection()) {
        const X11HintsReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return focus ? focus->focus : 0;
    }
#endif
    return 0;
}

bool X11WindowHints::lost(QWindow& window)
{
#if TOLVIK_HAS_XCB
    xcb_connection_t* connection = x11HintsConnection();
    const xcb_window_t id = connection ? x11HintsWindow(window) : 0;
    if (!id)
        return false;
    xcb_generic_error_t* error = nullptr;
    const X11HintsReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), &error));
    const X11HintsReply<xcb_generic_error_t> failure(error);
    return !attributes && failure && failure->error_code == XCB_WINDOW;
#else
    Q_UNUSED(window);
    return false;
#endif
}

} // namespace tolvik
