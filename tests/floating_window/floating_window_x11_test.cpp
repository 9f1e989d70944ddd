#include "floating_window/floating_window_layer.h"
#include "platform/linux/x11_window_hints.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#if TOLVIK_HAS_XCB
#include "support/pump_until.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>
#endif

namespace tolvik {
namespace {

// On a real X server (xvfb-run with TOLVIK_TEST_PLATFORM=xcb). Without a window manager nothing
// stacks or moves: these read the hints on the windows and the input focus, never the stacking.
class FloatingWindowX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !X11WindowHints::available())
            GTEST_SKIP() << "needs the xcb platform";
    }
};

TEST_F(FloatingWindowX11, LiftPutsTheHintsOnWithoutTakingTheFocusAndReleaseTakesThemOff)
{
    QWidget focused;
    focused.setObjectName(QStringLiteral("focused"));
    focused.resize(200, 120);
    focused.show();
    focused.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focused, 10000));
    const auto focusedId = static_cast<std::uint32_t>(focused.winId());

    QWidget pinned;
    pinned.setObjectName(QStringLiteral("pinned"));
    pinned.resize(160, 60);
    pinned.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pinned, 10000));

    FloatingWindowLayer::lift(pinned);
    QWindow& handle = *pinned.windowHandle();
    const QStringList state = X11WindowHints::netWmState(handle);
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.join(u' ').toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << state.join(u' ').toStdString();
    EXPECT_EQ(X11WindowHints::desktop(handle), X11WindowHints::kAllDesktops);
    EXPECT_EQ(FloatingWindowLayer::state(pinned).describe(), QStringLiteral("on top, all desktops"));
    // The raise has reached the server and been answered; the focus stayed where it was.
    QCoreApplication::processEvents();
    EXPECT_EQ(X11WindowHints::inputFocus(), focusedId);
    EXPECT_EQ(QApplication::activeWindow(), &focused);

    FloatingWindowLayer::release(pinned);
    const QStringList released = X11WindowHints::netWmState(handle);
    EXPECT_FALSE(released.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << released.join(u' ').toStdString();
    EXPECT_FALSE(released.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << released.join(u' ').toStdString();
    EXPECT_NE(X11WindowHints::desktop(handle), X11WindowHints::kAllDesktops);
    EXPECT_TRUE(pinned.isVisible());
    // The window the user works in never carried any of it.
    EXPECT_TRUE(X11WindowHints::netWmState(*focused.windowHandle()).filter(QStringLiteral("ABOVE")).isEmpty());
}

TEST_F(FloatingWindowX11, AHiddenWindowLiftedKeepsItsHintsWhenItIsMapped)
{
    QWidget pinned;
    pinned.resize(160, 60);
    FloatingWindowLayer::lift(pinned);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pinned, 10000));
    QWindow& handle = *pinned.windowHandle();
    const QStringList state = X11WindowHints::netWmState(handle);
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.join(u' ').toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << state.join(u' ').toStdString();
    EXPECT_EQ(X11WindowHints::desktop(handle), X11WindowHints::kAllDesktops);

    // Hidden and shown again, the window keeps them (Qt merges its own state into what is there).
    pinned.hide();
    pinned.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pinned, 10000));
    EXPECT_TRUE(X11WindowHints::netWmState(handle).contains(QStringLiteral("_NET_WM_STATE_STICKY")));
}

// The pills, the ring and the meeting cards are made, not lifted: above the others from their first
// map, never on every desktop, and the focus stays in the window the user works in.
TEST_F(FloatingWindowX11, AMadeWindowMapsAboveTheOthersWithoutTakingTheFocus)
{
    QWidget focused;
    focused.resize(200, 120);
    focused.show();
    focused.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&focused, 10000));
    const auto focusedId = static_cast<std::uint32_t>(focused.winId());

    for (const FloatingWindowStyle style :
         {FloatingWindowStyle{Qt::Tool, false}, FloatingWindowStyle{Qt::Tool, true}, FloatingWindowStyle{Qt::Dialog, true}}) {
        QWidget made;
        FloatingWindowLayer::make(made, style);
        made.resize(160, 60);
        made.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&made, 10000));
        const QStringList state = X11WindowHints::netWmState(*made.windowHandle());
        EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.join(u' ').toStdString();
        EXPECT_FALSE(state.contains(QStringLiteral("_NET_WM_STATE_STICKY"))) << state.join(u' ').toStdString();
        EXPECT_NE(X11WindowHints::desktop(*made.windowHandle()), X11WindowHints::kAllDesktops);
        QCoreApplication::processEvents();
        EXPECT_EQ(X11WindowHints::inputFocus(), focusedId) << int(style.type) << style.takesFocus;
        EXPECT_EQ(QApplication::activeWindow(), &focused);
    }
}

#if TOLVIK_HAS_XCB
// Stands in for a window manager on a connection of its own: names itself on the root
// (_NET_SUPPORTING_WM_CHECK) and takes the root's redirect, so client messages to the root reach it.
class FloatingWindowStandInManager
{
public:
    FloatingWindowStandInManager()
    {
        _connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        _root = screen->root;
        _check = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _check, _root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        _checkAtom = atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, _root, _checkAtom, XCB_ATOM_WINDOW, 32, 1, &_check);
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, _check, _checkAtom, XCB_ATOM_WINDOW, 32, 1, &_check);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        _redirected = !xcb_request_check(
            _connection, xcb_change_window_attributes_checked(_connection, _root, XCB_CW_EVENT_MASK, &mask));
        xcb_flush(_connection);
    }

    ~FloatingWindowStandInManager()
    {
        if (xcb_connection_has_error(_connection) == 0) {
            xcb_delete_property(_connection, _root, _checkAtom);
            xcb_destroy_window(_connection, _check);
            xcb_flush(_connection);
        }
        xcb_disconnect(_connection);
    }

    bool ready() const { return _redirected; }

    xcb_atom_t atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(_connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(_connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The client messages that reached the root so far.
    std::vector<xcb_client_message_event_t> take()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                _messages.push_back(*reinterpret_cast<xcb_client_message_event_t*>(event));
            std::free(event);
        }
        return _messages;
    }

private:
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    xcb_window_t _check = 0;
    xcb_atom_t _checkAtom = XCB_ATOM_NONE;
    bool _redirected = false;
    std::vector<xcb_client_message_event_t> _messages;
};

struct FloatingWindowAtoms
{
    xcb_atom_t state, above, sticky, desktop;
};

FloatingWindowAtoms floatingAtoms(FloatingWindowStandInManager& manager)
{
    return {manager.atom("_NET_WM_STATE"), manager.atom("_NET_WM_STATE_ABOVE"), manager.atom("_NET_WM_STATE_STICKY"),
            manager.atom("_NET_WM_DESKTOP")};
}

bool floatingMessageSent(const std::vector<xcb_client_message_event_t>& messages, xcb_window_t window, xcb_atom_t type,
                         std::vector<std::uint32_t> data)
{
    for (const xcb_client_message_event_t& message : messages) {
        if (message.window != window || message.type != type || message.format != 32)
            continue;
        if (std::equal(data.begin(), data.end(), message.data.data32))
            return true;
    }
    return false;
}

TEST_F(FloatingWindowX11, UnderAWindowManagerAShownWindowAsksItByClientMessages)
{
    QWidget pinned;
    pinned.resize(160, 60);
    pinned.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pinned, 10000));
    QWindow& handle = *pinned.windowHandle();
    const auto id = static_cast<xcb_window_t>(pinned.winId());

    FloatingWindowStandInManager manager;
    ASSERT_TRUE(manager.ready());
    const FloatingWindowAtoms atoms = floatingAtoms(manager);

    FloatingWindowLayer::lift(pinned);
    EXPECT_TRUE(test::pumpUntil([&] {
        const auto messages = manager.take();
        return floatingMessageSent(messages, id, atoms.state, {1, atoms.above, atoms.sticky, 1})
               && floatingMessageSent(messages, id, atoms.desktop, {X11WindowHints::kAllDesktops, 1});
    }));
    // The manager owns the state of a shown window: the client wrote none of it itself.
    EXPECT_FALSE(X11WindowHints::netWmState(handle).contains(QStringLiteral("_NET_WM_STATE_STICKY")));

    FloatingWindowLayer::release(pinned);
    EXPECT_TRUE(test::pumpUntil(
        [&] { return floatingMessageSent(manager.take(), id, atoms.state, {0, atoms.above, atoms.sticky, 1}); }));
}

// The small meeting window: a shown window kept on top asks the manager for ABOVE alone, and in
// place (its native window stays mapped); a lift would also ask for every desktop.
TEST_F(FloatingWindowX11, KeepOnTopAsksTheManagerForAboveOnly)
{
    QWidget window;
    window.resize(160, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    const auto id = static_cast<xcb_window_t>(window.winId());

    FloatingWindowStandInManager manager;
    ASSERT_TRUE(manager.ready());
    const FloatingWindowAtoms atoms = floatingAtoms(manager);

    FloatingWindowLayer::keepOnTop(window, true);
    EXPECT_TRUE(test::pumpUntil([&] { return floatingMessageSent(manager.take(), id, atoms.state, {1, atoms.above}); }));
    FloatingWindowLayer::keepOnTop(window, false);
    EXPECT_TRUE(test::pumpUntil([&] { return floatingMessageSent(manager.take(), id, atoms.state, {0, atoms.above}); }));
    for (const xcb_client_message_event_t& message : manager.take()) {
        EXPECT_NE(message.type, atoms.desktop);
        if (message.type == atoms.state)
            EXPECT_TRUE(message.data.data32[1] != atoms.sticky && message.data.data32[2] != atoms.sticky);
    }
    EXPECT_EQ(static_cast<xcb_window_t>(window.winId()), id);
    EXPECT_TRUE(window.isVisible());
}

// A window another client destroyed reads as lost (the widget still thinks it is shown), so its
// sub-window host can make it again; a live one, and one never made, are not.
TEST_F(FloatingWindowX11, AWindowAnotherClientDestroyedIsLost)
{
    QWidget window;
    window.resize(160, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    QWindow& handle = *window.windowHandle();
    EXPECT_FALSE(X11WindowHints::lost(handle));
    QWindow unmade;
    EXPECT_FALSE(X11WindowHints::lost(unmade));

    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_destroy_window(other, static_cast<xcb_window_t>(window.winId()));
    xcb_flush(other);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr)); // the destroy has been done
    xcb_disconnect(other);
    EXPECT_TRUE(X11WindowHints::lost(handle));
    EXPECT_TRUE(window.isVisible()) << "Qt still takes it for shown";
}
#endif

} // namespace
} // namespace tolvik
