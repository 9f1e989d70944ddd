#include "widgets/display/asset_thumbnail.h"
#include "services/photos/photo_library.h"
#include "widgets/display/zoomable_image.h"

#include "support/wait_for_task.h"
#include "widgets/panels/swipe_down_to_dismiss.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

namespace tolvik {
namespace {

QByteArray thumbnailPng()
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FakePhotoLibrary final : public PhotoLibrary
{
public:
    QCoro::Task<std::optional<QByteArray>> thumbnail(PhotoAsset asset, int size) override
    {
        requests.push_back({asset.id, size});
        if (asset.id == QLatin1String("missing"))
            co_return std::nullopt;
        co_return thumbnailPng();
    }
    std::vector<std::pair<QString, int>> requests;
};

class AssetThumbnailTest : public ::testing::Test
{
protected:
    ThumbnailSource source()
    {
        return [this](PhotoAsset asset, int size) { return library.thumbnail(std::move(asset), size); };
    }
    FakePhotoLibrary library;
};

TEST_F(AssetThumbnailTest, LoadsOnceIntoTheSharedCache)
{
    auto cache = std::make_shared<ThumbnailCache>();
    AssetThumbnail first({QStringLiteral("a1"), AssetMediaType::image}, 300, source(), cache);
    QApplication::processEvents();
    EXPECT_TRUE(first.hasImage());
    ASSERT_EQ(library.requests.size(), 1u);
    EXPECT_EQ(library.requests[0], std::make_pair(QStringLiteral("a1"), 300));
    EXPECT_TRUE(cache->contains(QStringLiteral("a1")));

    // Scrolling back: shown at once from the cache, the library is not asked again.
    AssetThumbnail again({QStringLiteral("a1"), AssetMediaType::image}, 300, source(), cache);
    EXPECT_TRUE(again.hasImage());
    EXPECT_EQ(library.requests.size(), 1u);
}

TEST_F(AssetThumbnailTest, PlaceholderGlyphsAndMissingThumbnails)
{
    AssetThumbnail missing({QStringLiteral("missing"), AssetMediaType::video}, 240, source());
    QApplication::processEvents();
    EXPECT_FALSE(missing.hasImage());
    EXPECT_EQ(missing.typeGlyph(), char32_t(0xE1A5));
    AssetThumbnail audio({QStringLiteral("missing"), AssetMediaType::audio}, 240, source());
    EXPECT_EQ(audio.typeGlyph(), char32_t(0xE0F6));

    // Nothing to make thumbnails with: the placeholder stays.
    AssetThumbnail unavailable({QStringLiteral("x"), AssetMediaType::image}, 240, ThumbnailSource());
    QApplication::processEvents();
    EXPECT_FALSE(unavailable.hasImage());
}

TEST(ZoomableImageTest, ZoomedImagePansAndCannotBeSwipedAway)
{
    int dismissed = 0;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ZoomableDismissibleImage zoomable(image, [&] { ++dismissed; }, 0.8, 4, true);
    zoomable.resize(400, 300);
    EXPECT_FALSE(zoomable.isZoomed());
    EXPECT_TRUE(zoomable.swipe()->isSwipeEnabled());
    zoomable.panBy({10, 10});
    EXPECT_EQ(zoomable.panOffset(), QPointF());

    zoomable.setScale(1.05);
    EXPECT_FALSE(zoomable.isZoomed());
    zoomable.setScale(2);
    EXPECT_TRUE(zoomable.isZoomed());
    EXPECT_FALSE(zoomable.swipe()->isSwipeEnabled());
    zoomable.panBy({10, 5});
    EXPECT_EQ(zoomable.panOffset(), QPointF(10, 5));
    zoomable.swipe()->dragBy(300);
    zoomable.swipe()->endDrag(0);
    EXPECT_EQ(dismissed, 0);

    zoomable.setScale(10);
    EXPECT_DOUBLE_EQ(zoomable.scale(), 4);
    zoomable.setScale(1);
    EXPECT_TRUE(zoomable.swipe()->isSwipeEnabled());
    zoomable.swipe()->dragBy(121);
    zoomable.swipe()->endDrag(0);
    EXPECT_EQ(dismissed, 1);

    ZoomableDismissibleImage fixed(image, [] {}, 0.8, 4, false);
    EXPECT_FALSE(fixed.swipe()->isSwipeEnabled());
}

} // namespace
} // namespace tolvik
