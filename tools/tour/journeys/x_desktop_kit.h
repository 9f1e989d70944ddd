// What the journeys on a real X display share: their own client of the X server, making
// ordinary app windows, asking the window manager what a pager asks (EWMH), and reading back
// what the server holds (the active window, a window's state, its pixels).
#pragma once

#if TOLVIK_TOUR_HAS_XCB
#include <xcb/xcb.h>

#include <QByteArray>
#include <QRect>
#include <QSet>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class TourXDesk
{
public:
    TourXDesk()
    {
        int screen = 0;
        _c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(_c))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_c));
        for (int i = 0; i < screen && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem) {
            _root = screens.data->root;
            _visual = screens.data->root_visual;
            _white = screens.data->white_pixel;
        }
    }
    ~TourXDesk()
    {
        if (_c)
            xcb_disconnect(_c);
    }
    TourXDesk(const TourXDesk&) = delete;
    TourXDesk& operator=(const TourXDesk&) = delete;

    bool ok() const { return _c && !xcb_connection_has_error(_c) && _root; }

    xcb_atom_t atom(const char* name) const
    {
        const auto cookie = xcb_intern_atom(_c, 0, std::uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(_c, cookie, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    QByteArray property(xcb_window_t window, const char* name) const
    {
        const auto cookie = xcb_get_property(_c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(_c, cookie, nullptr);
        QByteArray value;
        if (reply && reply->format != 0)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name) const
    {
        const QByteArray bytes = property(window, name);
        std::vector<std::uint32_t> values(size_t(bytes.size()) / 4);
        if (!values.empty())
            std::memcpy(values.data(), bytes.constData(), values.size() * 4);
        return values;
    }

    // The manager's name, as its check window gives it; empty when no EWMH manager runs.
    QString managerName() const
    {
        const std::vector<std::uint32_t> check = cardinals(_root, "_NET_SUPPORTING_WM_CHECK");
        if (check.empty())
            return {};
        const QByteArray name = property(check.front(), "_NET_WM_NAME");
        return name.isEmpty() ? QStringLiteral("(unnamed)") : QString::fromUtf8(name);
    }

    xcb_window_t activeWindow() const
    {
        const std::vector<std::uint32_t> active = cardinals(_root, "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }

    bool viewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(_c, xcb_get_window_attributes(_c, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    bool hasState(xcb_window_t window, const char* state) const
    {
        const xcb_atom_t wanted = atom(state);
        const std::vector<std::uint32_t> states = cardinals(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), wanted) != states.end();
    }

    // An ordinary top-level window of an app: its class ("instance\0class\0") and title.
    xcb_window_t makeWindow(const QByteArray& wmClass, const QByteArray& title, std::int16_t x)
    {
        const xcb_window_t id = xcb_generate_id(_c);
        const std::uint32_t values[] = {_white};
        xcb_create_window(_c, XCB_COPY_FROM_PARENT, id, _root, x, 80, 360, 240, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, _visual,
                          XCB_CW_BACK_PIXEL, values);
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(wmClass.size()), wmClass.constData());
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_map_window(_c, id);
        xcb_flush(_c);
        return id;
    }

    // A window's title changed, as an app does when its document or folder changes.
    void retitle(xcb_window_t window, const QByteArray& title)
    {
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_change_property(_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(title.size()), title.constData());
        xcb_flush(_c);
    }

    // The managed window titled `title` (another client's, found through the manager's list); 0 if none.
    xcb_window_t clientTitled(const QByteArray& title) const
    {
        for (const std::uint32_t window : cardinals(_root, "_NET_CLIENT_LIST"))
            if (property(window, "_NET_WM_NAME") == title || property(window, "WM_NAME") == title)
                return window;
        return 0;
    }

    // How many different colours the server shows in a rectangle of the screen (root
    // coordinates): 1 for a blank stretch. 0 when it cannot be read.
    int coloursIn(const QRect& rect) const
    {
        if (rect.isEmpty())
            return 0;
        const auto cookie = xcb_get_image(_c, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                                          std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(_c, cookie, nullptr);
        if (!reply)
            return 0;
        const int length = xcb_get_image_data_length(reply);
        const std::uint8_t* data = xcb_get_image_data(reply);
        QSet<std::uint32_t> colours;
        // 24-bit depth comes as 32 bits a pixel.
        for (int at = 0; at + 4 <= length && colours.size() < 64; at += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, data + at, 4);
            colours.insert(pixel & 0xFFFFFFu);
        }
        std::free(reply);
        return int(colours.size());
    }

    // What a pager or task bar asks of the manager (source 2), as EWMH has it.
    void activate(xcb_window_t window) { ask(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0}); }
    void closeWindow(xcb_window_t window) { ask(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0}); }

    // Another client's destruction of a window, as a crashed compositor or `xkill` does.
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(_c, window);
        xcb_flush(_c);
    }

private:
    void ask(xcb_window_t window, const char* message, std::array<std::uint32_t, 3> data)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(message);
        for (size_t i = 0; i < data.size(); ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(_c, 0, _root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(_c);
    }

    xcb_connection_t* _c = nullptr;
    xcb_window_t _root = 0;
    xcb_visualid_t _visual = 0;
    std::uint32_t _white = 0;
};

#endif
