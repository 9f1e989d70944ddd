#include "app_bootstrap/screenshot.h"

#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/screen_registry.h"
#include "core/theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

namespace tolvik {
namespace {

bool screenshotNear(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel inside `area` is close to `color`.
bool screenshotHasColor(const QImage& image, QRect area, const QColor& color, int tolerance = 24)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (screenshotNear(image.pixelColor(x, y), color, tolerance))
                return true;
        }
    }
    return false;
}

struct BrightnessRestore
{
    ~BrightnessRestore() { ThemeController::instance().setBrightness(Brightness::Light); }
};

TEST(ScreenRegistry, BuildsRegisteredScreensOnly)
{
    ScreenRegistry& registry = ScreenRegistry::instance();
    EXPECT_TRUE(registry.contains(QStringLiteral("main_window")));
    EXPECT_TRUE(registry.names().contains(QStringLiteral("main_window")));
    EXPECT_EQ(registry.create(QStringLiteral("nope")), nullptr);

    ScreenRegistry local;
    local.add(QStringLiteral("b"), [] { return std::make_unique<QWidget>(); });
    local.add(QStringLiteral("a"), [] { return std::make_unique<QWidget>(); });
    EXPECT_EQ(local.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_NE(local.create(QStringLiteral("a")), nullptr);
}

// Until the root view mounts, the main window shows the splash, whose
// colours are fixed whatever the brightness.
TEST(Screenshot, RendersTheMainWindowsSplashInBothBrightnesses)
{
    BrightnessRestore restore;
    ThemeController& theme = ThemeController::instance();
    const QColor ground = QColor::fromRgba(0xFFFAFAFB);
    const QColor title = QColor::fromRgba(0xFF191A22);
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        theme.setBrightness(b);
        QString error;
        const QImage image = renderScreen(ScreenRegistry::instance(), QStringLiteral("main_window"), QSize(900, 600), &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_EQ(image.size(), QSize(900, 600));
        EXPECT_TRUE(screenshotNear(image.pixelColor(5, 5), ground, 0));
        EXPECT_TRUE(screenshotNear(image.pixelColor(895, 595), ground, 0));
        // The product name under the logo, in the splash's title colour.
        EXPECT_TRUE(screenshotHasColor(image, QRect(350, 360, 200, 60), title, 30));
        EXPECT_FALSE(screenshotHasColor(image, QRect(0, 0, 200, 100), title, 30));
    }
}

TEST(Screenshot, TheSnackBarFixtureShowsItsBar)
{
    QString error;
    const QImage image = renderScreen(ScreenRegistry::instance(), QStringLiteral("main_window.snack_bar"), QSize(800, 500), &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    const AppTokens& tokens = currentTokens();
    // The bar is at the bottom centre; the ground elsewhere.
    EXPECT_TRUE(screenshotHasColor(image, QRect(200, 420, 400, 80), tokens.color(ColorRole::Accent), 40));
    EXPECT_TRUE(screenshotNear(image.pixelColor(5, 495), QColor::fromRgba(0xFFFAFAFB), 0));
}

TEST(Screenshot, WritesAPngOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shots/main.png"));
    QString error;
    ASSERT_TRUE(saveScreenshot(ScreenRegistry::instance(), QStringLiteral("main_window"), QSize(), path, &error))
        << error.toStdString();
    QImage back(path, "PNG");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), MainWindow::kDefaultSize);

    EXPECT_FALSE(saveScreenshot(ScreenRegistry::instance(), QStringLiteral("no_such_screen"), QSize(), path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("unknown screen: no_such_screen")));
    EXPECT_TRUE(error.contains(QStringLiteral("main_window")));

    // A file where a folder should be.
    const QString blocked = dir.filePath(QStringLiteral("shots/main.png/inner.png"));
    error.clear();
    EXPECT_FALSE(saveScreenshot(ScreenRegistry::instance(), QStringLiteral("main_window"), QSize(), blocked, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace tolvik
