#include "floating_window/floating_window_layer.h"
#include "platform/linux/x11_window_hints.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

} // namespace
} // namespace tolvik
