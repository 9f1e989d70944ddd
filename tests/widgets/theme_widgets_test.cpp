#include "app_bootstrap/screen_registry.h"
#include "app_bootstrap/screenshot.h"
#include "core/theme/built_in_theme_packs.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "support/fakes/fake_clock.h"
#include "galleries/gallery_screens.h"
#include "galleries/settings/token_sheet.h"
#include "widgets/ui/motion/pulsing_widget.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace tolvik {
namespace {

TEST(PulsingWidget, PulsesBetweenItsBoundsWhileShown)
{
    test::FakeClock clock;
    auto* label = new QLabel(QStringLiteral("loading"));
    std::unique_ptr<PulsingWidget> pulse(LoadingAnimations::createPulsingWidget(label));
    EXPECT_EQ(pulse->child(), label);
    EXPECT_FALSE(pulse->isPulsing());

    pulse->setAttribute(Qt::WA_DontShowOnScreen);
    pulse->show();
    ASSERT_TRUE(pulse->isPulsing());
    double low = 1, high = 0;
    for (int i = 0; i < 300; ++i) {
        clock.advanceMs(16);
        low = std::min(low, pulse->opacity());
        high = std::max(high, pulse->opacity());
    }
    EXPECT_GE(low, 0.3 - 1e-9);
    EXPECT_LE(high, 0.7 + 1e-9);
    EXPECT_GT(high - low, 0.35);
    // The child is painted at the current opacity.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), pulse->opacity());

    // Hidden: the animation stops and releases its timer.
    const int timers = clock.pendingTimers();
    pulse->hide();
    clock.advanceMs(16);
    EXPECT_FALSE(pulse->isPulsing());
    EXPECT_EQ(clock.pendingTimers(), timers - 1);
}

TEST(PulsingWidget, EasesThereAndBackEvery2400Ms)
{
    EXPECT_NEAR(PulsingWidget::opacityAt(0), 0.3, 1e-9);
    EXPECT_NEAR(PulsingWidget::opacityAt(600), 0.5, 1e-3); // symmetric curve: half way at half time
    EXPECT_NEAR(PulsingWidget::opacityAt(1200), 0.7, 1e-9);
    EXPECT_NEAR(PulsingWidget::opacityAt(2400), 0.3, 1e-9);
    EXPECT_NEAR(PulsingWidget::opacityAt(4800 + 1200), 0.7, 1e-9);
    // Ease in: slow at the start.
    EXPECT_LT(PulsingWidget::opacityAt(120) - 0.3, 0.04 * 0.4 * 3);
    EXPECT_NEAR(PulsingWidget::opacityAt(300), PulsingWidget::opacityAt(2100), 1e-9);
}

TEST(TokenSheet, PaintsThePacksOwnPaletteAtEitherBrightness)
{
    struct Case
    {
        const char* pack;
        Brightness brightness;
        QRgb ground;
        QRgb accent;
    };
    const Case cases[] = {
        {"modern", Brightness::Light, 0xFFF3F3F6, 0xFF0040DD},
        {"game_of_life", Brightness::Dark, 0xFF0A0A1E, 0xFFF5A623},
        {"degen", Brightness::Light, 0xFFF8F5FF, 0xFF7C3AED},
    };
    for (const Case& c : cases) {
        TokenSheet sheet(QString::fromLatin1(c.pack), c.brightness);
        EXPECT_EQ(sheet.packId(), QString::fromLatin1(c.pack));
        const QImage image = sheet.grab().toImage();
        EXPECT_EQ(image.pixel(4, image.height() - 4), c.ground) << c.pack;
        const QPoint accent = sheet.swatchRect(QStringLiteral("mePrimary")).center();
        EXPECT_EQ(image.pixel(accent), c.accent) << c.pack;
        // Its stock controls take the pack's theme, not the app's.
        auto* save = sheet.findChild<QPushButton*>(QStringLiteral("tokenSheetFilledButton"));
        ASSERT_NE(save, nullptr);
        const QRect button(save->mapTo(&sheet, QPoint(0, 0)), save->size());
        EXPECT_EQ(image.pixel(button.left() + 14, button.center().y()), c.accent) << c.pack;
    }
    EXPECT_TRUE(TokenSheet(QStringLiteral("modern")).swatchRect(QStringLiteral("nope")).isNull());
}

TEST(TokenSheet, RegisteredForEveryPack)
{
    ScreenRegistry registry;
    for (GalleryScreen& screen : galleryScreens())
        registry.add(screen.name, std::move(screen.create));
    for (const char* pack : {"modern", "game_of_life", "degen"}) {
        const QString name = QStringLiteral("theme.token_sheet.") + QString::fromLatin1(pack);
        QString error;
        const QImage image = renderScreen(registry, name, QSize(), &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        // The brightness in use decides the ground.
        const ThemePack& p = *ThemePackRegistry::instance().find(QString::fromLatin1(pack));
        EXPECT_EQ(image.pixel(4, image.height() - 4),
                  p.colors(ThemeController::instance().brightness()).systemBackground.rgb())
            << pack;
    }
}

} // namespace
} // namespace tolvik
