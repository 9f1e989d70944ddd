#include "app_bootstrap/screen_registry.h"
#include "app_bootstrap/screenshot.h"
#include "galleries/gallery_screens.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QWidget>

namespace tolvik {
namespace {

// A fixture that throws, builds nothing or paints one flat colour is broken for whoever looks at it.
TEST(GalleryScreens, EachRendersSomethingUnderItsOwnName)
{
    ScreenRegistry appWindows;
    registerBuiltInScreens(appWindows);

    ScreenRegistry registry;
    QSet<QString> seen;
    std::vector<GalleryScreen> screens = galleryScreens();
    ASSERT_FALSE(screens.empty());
    for (GalleryScreen& screen : screens) {
        EXPECT_FALSE(seen.contains(screen.name)) << "registered twice: " << screen.name.toStdString();
        EXPECT_FALSE(appWindows.contains(screen.name)) << "hides an app window: " << screen.name.toStdString();
        seen.insert(screen.name);
        registry.add(screen.name, std::move(screen.create));
    }

    for (const QString& name : registry.names()) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        const QImage image = renderScreen(registry, name, QSize(), &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 2; y += 7) {
            for (int x = 0; x < image.width() && colours.size() < 2; x += 7)
                colours.insert(image.pixel(x, y));
        }
        EXPECT_GE(colours.size(), 2) << "one flat colour";
    }
}

} // namespace
} // namespace tolvik
