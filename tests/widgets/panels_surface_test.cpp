#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/menu_surface.h"
#include "widgets/panels/sheet_grab_handle.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

namespace tolvik {
namespace {

TEST(MenuSurfaceTest, GlassExceptForGameOfLifeAndTheDefaultRadius)
{
    ThemePackRegistry& registry = ThemePackRegistry::instance();
    registry.registerBuiltIns();
    const QString before = registry.current().id();
    MenuSurface surface(new QLabel(QStringLiteral("menu")), std::nullopt, QMargins(4, 4, 4, 4));
    ASSERT_TRUE(registry.setCurrent(QStringLiteral("modern")));
    EXPECT_TRUE(MenuSurface::glassOn());
    EXPECT_NEAR(surface.fillColor().alphaF(), 0.6 * AppleColors::getPopover(ThemeController::instance().brightness()).alphaF(),
                0.01);
    EXPECT_DOUBLE_EQ(surface.radius(), 1.4 * AppleSpacing::inputBorderRadius());
    ASSERT_TRUE(registry.setCurrent(QStringLiteral("game_of_life")));
    EXPECT_FALSE(MenuSurface::glassOn());
    registry.setCurrent(before);

    MenuSurface square(new QLabel(QStringLiteral("menu")), 0.0);
    EXPECT_DOUBLE_EQ(square.radius(), 0);
}

TEST(SheetShapeTest, SheetHasRoundTopCornersAndSquareBottomOnes)
{
    QWidget window;
    declareViewportWidth(&window, 600);
    window.resize(600, 400);
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Title")),
                                    AdaptivePanel::messageText(QStringLiteral("Body")), {}, 360, 0, false, true, &window);
    panel->setGeometry(0, 100, 600, 300);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(panel->isSheetForm());
    const QImage pixels = panel->grab().toImage();
    const QColor fill = pixels.pixelColor(300, 150);
    // The top-left corner lies outside the rounded shape; the bottom-left one is filled.
    EXPECT_NE(pixels.pixelColor(1, 1), fill);
    EXPECT_EQ(pixels.pixelColor(2, pixels.height() - 2), fill);

    const SheetGrabHandle handle;
    EXPECT_EQ(handle.sizeHint(), QSize(36, 8 + 4 + 4));
}

} // namespace
} // namespace tolvik
