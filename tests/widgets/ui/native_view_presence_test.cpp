#include "widgets/ui/motion/native_view_presence.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "support/pump_until.h"
#include "widgets/ui/controls/menu_surface.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

TEST(NativeViewPresenceTest, TheFlagFollowsVisibleHostsOneTurnLater)
{
    QWidget window;
    auto* first = new NativeViewHost(new QLabel(QStringLiteral("web")), &window);
    auto* second = new NativeViewHost(new QLabel(QStringLiteral("pdf")), &window);
    window.show();
    EXPECT_FALSE(NativeViewPresence::instance().showing()); // not during the showing itself
    test::drainEvents();
    EXPECT_TRUE(NativeViewPresence::instance().showing());
    EXPECT_TRUE(first->isRegistered());

    first->hide();
    test::drainEvents();
    EXPECT_TRUE(NativeViewPresence::instance().showing());
    delete second;
    EXPECT_TRUE(NativeViewPresence::instance().showing());
    test::drainEvents();
    EXPECT_FALSE(NativeViewPresence::instance().showing());
}

TEST(NativeViewPresenceTest, AnInactivePageUnregistersAndAFlickerWithinATurnChangesNothing)
{
    QStackedWidget stack;
    auto* host = new NativeViewHost(new QLabel(QStringLiteral("web")));
    stack.addWidget(host);
    stack.addWidget(new QLabel(QStringLiteral("other page")));
    stack.show();
    test::drainEvents();
    ASSERT_TRUE(NativeViewPresence::instance().showing());

    int changes = 0;
    auto connection = QObject::connect(&NativeViewPresence::instance(), &NativeViewPresence::showingChanged,
                                       [&](bool) { ++changes; });
    stack.setCurrentIndex(1);
    stack.setCurrentIndex(0);
    test::drainEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(host->isRegistered());

    stack.setCurrentIndex(1);
    test::drainEvents();
    EXPECT_FALSE(host->isRegistered());
    EXPECT_EQ(changes, 1);
    stack.setCurrentIndex(0);
    test::drainEvents();
    EXPECT_TRUE(host->isRegistered());
    QObject::disconnect(connection);
    stack.hide();
    test::drainEvents();
}

TEST(NativeViewPresenceTest, MenusDrawOpaqueWhileANativeViewShows)
{
    MenuSurface surface(new QLabel(QStringLiteral("item")));
    const QColor popover = AppleColors::getPopover(ThemeController::instance().brightness());
    ASSERT_FALSE(NativeViewPresence::instance().showing());
    if (MenuSurface::glassOn()) {
        EXPECT_NEAR(surface.fillColor().alphaF(), 0.6 * popover.alphaF(), 0.01);
    }
    {
        QWidget window;
        new NativeViewHost(new QLabel(QStringLiteral("web")), &window);
        window.show();
        test::drainEvents();
        EXPECT_EQ(surface.fillColor().alpha(), 255);
    }
    test::drainEvents();
    EXPECT_FALSE(NativeViewPresence::instance().showing());
}

} // namespace
} // namespace tolvik
