#include "widgets/chat/media/image_message_content.h"

#include "services/media/image_dimension_cache.h"
#include "support/cpu_pool_held.h"
#include "support/pump_until.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat_media/chat_image_load.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

ChatMessage imageTestMessage(const QString& id, std::optional<QString> fileUrl,
                             MessageStatus status = MessageStatus::sent)
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.messageType = MessageType::image;
    message.content = QStringLiteral("📷 Image");
    message.fileUrl = std::move(fileUrl);
    message.status = status;
    return message;
}

// A picture file on disk and a clean dimension cache, as the rows' media services.
struct ImageFileFixture
{
    QTemporaryDir dir;
    QString url;
    std::unique_ptr<ImageDimensionCache> dimensions;
    ChatMediaServices media;

    explicit ImageFileFixture(QSize size = {400, 200})
    {
        Preferences::resetForTesting();
        dimensions = std::make_unique<ImageDimensionCache>(&Preferences::instance());
        media.imageDimensions = dimensions.get();
        const QString path = dir.filePath(QStringLiteral("x.png"));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        url = QUrl::fromLocalFile(path).toString();
    }
};

TEST(AlbumGrid, LaysOutTwoToFourTilesAndMarksTheRest)
{
    struct Case
    {
        int count;
        QList<QRectF> tiles;
        double boxHeight;
        int hiddenOnFourth;
    };
    const double h2 = 1.1 * 149;
    const Case cases[] = {
        {2, {{0, 0, 149, h2}, {151, 0, 149, h2}}, h2, 0},
        {3, {{0, 0, 149, 300}, {151, 0, 149, 148}, {151, 150, 149, 148}}, 300, 0},
        {4, {{0, 0, 149, 149}, {151, 0, 149, 149}, {0, 151, 149, 149}, {151, 151, 149, 149}}, 300, 0},
        {7, {{0, 0, 149, 149}, {151, 0, 149, 149}, {0, 151, 149, 149}, {151, 151, 149, 149}}, 300, 3},
    };
    for (const Case& c : cases) {
        const auto tiles = AlbumGrid::tileRects(c.count, 300);
        ASSERT_EQ(int(tiles.size()), int(c.tiles.size())) << c.count;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].index, int(i));
            EXPECT_NEAR(tiles[i].rect.x(), c.tiles[int(i)].x(), 1e-9) << c.count << " tile " << i;
            EXPECT_NEAR(tiles[i].rect.y(), c.tiles[int(i)].y(), 1e-9) << c.count << " tile " << i;
            EXPECT_NEAR(tiles[i].rect.width(), c.tiles[int(i)].width(), 1e-9) << c.count << " tile " << i;
            EXPECT_NEAR(tiles[i].rect.height(), c.tiles[int(i)].height(), 1e-9) << c.count << " tile " << i;
        }
        EXPECT_NEAR(AlbumGrid::boxSize(c.count, 300).height(), c.boxHeight, 1e-9) << c.count;
        EXPECT_EQ(tiles.back().hiddenCount, c.hiddenOnFourth) << c.count;
    }
}

TEST(AlbumGrid, ATapOnTheMarkedTileOpensTheViewerAtItsIndex)
{
    QList<ChatMessage> album;
    for (int i = 0; i < 7; ++i)
        album.append(imageTestMessage(QStringLiteral("m%1").arg(i), std::nullopt));
    MessageContentInput input(album.first(), AppTokens::forCurrentPack(Brightness::Light));
    input.albumMessages = album;
    std::optional<int> opened;
    int openedCount = 0;
    input.actions.openMediaViewer = [&](const QList<ChatMessage>& items, int index) {
        opened = index;
        openedCount = int(items.size());
    };
    ImageMessageContent content(input, nullptr);
    const QSize size = content.layout(300);
    EXPECT_EQ(size, QSize(300, 300));
    ASSERT_NE(content.album(), nullptr);
    const QPoint fourth(151 + 70, 151 + 70);
    content.mousePress(fourth, Qt::LeftButton);
    content.mouseRelease(fourth, Qt::LeftButton);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(openedCount, 7);

    // An album of one is a single picture.
    input.albumMessages = {album.first()};
    ImageMessageContent single(input, nullptr);
    single.layout(300);
    EXPECT_EQ(single.album(), nullptr);
}

TEST(AlbumGrid, SuccessLabelWordsWholeAndPartialResults)
{
    EXPECT_EQ(albumSuccessLabel(QStringLiteral("Deleted"), 3, 3, QStringLiteral("for everyone")),
              QStringLiteral("Deleted 3 for everyone"));
    EXPECT_EQ(albumSuccessLabel(QStringLiteral("Saved"), 1, 4), QStringLiteral("Saved 1 of 4"));
    EXPECT_EQ(albumSuccessLabel(QStringLiteral("Saved"), 4, 4), QStringLiteral("Saved 4 images"));
    EXPECT_EQ(albumSuccessLabel(QStringLiteral("Deleted"), 2, 4, QStringLiteral("for everyone")),
              QStringLiteral("Deleted 2 of 4"));
}

TEST(ImageMessageContent, SizesTheBoxFromTheSpaceAndTheCaptionRule)
{
    struct Case
    {
        double width;
        int viewport;
        QSizeF limits;
    };
    const Case cases[] = {
        {1000, 1280, {840, 700}},
        {100, 1280, {84, 200}},
        {500, 600, {400, 700}},
    };
    for (const Case& c : cases) {
        const QSizeF limits = ImageMessageContent::singleImageLimits(c.width, c.viewport);
        EXPECT_NEAR(limits.width(), c.limits.width(), 1e-9) << c.width;
        EXPECT_NEAR(limits.height(), c.limits.height(), 1e-9) << c.width;
    }
    ChatMessage message = imageTestMessage(QStringLiteral("m1"), std::nullopt);
    EXPECT_FALSE(ImageMessageContent::hasCaption(message));
    message.content = QStringLiteral(" ");
    EXPECT_TRUE(ImageMessageContent::hasCaption(message));
    message.content.clear();
    EXPECT_FALSE(ImageMessageContent::hasCaption(message));

    EXPECT_EQ(ImageMessageContent::uploadAnimationMs(std::nullopt), 4000);
    EXPECT_EQ(ImageMessageContent::uploadAnimationMs(0), 4000);
    EXPECT_EQ(ImageMessageContent::uploadAnimationMs(10 * 1024 * 1024), 8000);
    EXPECT_EQ(ImageMessageContent::uploadAnimationMs(307200), 3000);
}

TEST(ImageMessageContent, AnotherSendersLocalFileIsNeverRead)
{
    ImageFileFixture file;
    for (const QString& url : {file.url, QUrl(file.url).toLocalFile()}) {
        ChatImageLoad load(ChatImageSource{url, QStringLiteral("m1"), false, true}, file.media);
        ASSERT_TRUE(test::pumpUntil([&] { return load.state() != ChatImageLoad::State::loading; }))
            << url.toStdString();
        EXPECT_EQ(load.state(), ChatImageLoad::State::failed) << url.toStdString();
        EXPECT_TRUE(load.image().isNull());
    }
    // A web address outside the chat storage is not fetched for someone else's message.
    ChatImageLoad outside(ChatImageSource{QStringLiteral("http://127.0.0.1:9/x.png"), QString(), false, true},
                          file.media);
    ASSERT_TRUE(test::pumpUntil([&] { return outside.state() != ChatImageLoad::State::loading; }));
    EXPECT_EQ(outside.state(), ChatImageLoad::State::failed);

    // Through the row: the error view, and the box keeps its placeholder size.
    ChatMessage message = imageTestMessage(QStringLiteral("m1"), file.url);
    MessageContentInput input(message, AppTokens::forCurrentPack(Brightness::Light));
    input.media = file.media;
    ImageMessageContent content(input, nullptr);
    content.layout(500);
    ASSERT_NE(content.sizedImage(), nullptr);
    ASSERT_TRUE(test::pumpUntil(
        [&] { return content.sizedImage()->load().state() != ChatImageLoad::State::loading; }));
    EXPECT_EQ(content.sizedImage()->load().state(), ChatImageLoad::State::failed);
    EXPECT_FALSE(content.sizedImage()->sizeKnown());
    EXPECT_EQ(content.overlay(), ImageMessageContent::Overlay::none);
}

QColor imageTestPixel(const ImageMessageContent& content)
{
    QImage canvas(content.size(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    content.paint(painter, QPoint());
    painter.end();
    // Clear of the rounded corners and of an upload mark in the middle.
    const QRectF media = content.mediaRect();
    return canvas.pixelColor(QPointF(media.left() + media.width() / 6, media.top() + media.height() / 3).toPoint());
}

// Pictures decode on the CPU pool: while it is busy the row shows its placeholder at its
// placeholder size; a row dropped before its picture decodes (the room was left) takes
// nothing, and the next room's row shows its own picture; a file that does not decode fails.
TEST(ImageMessageContent, APictureDecodesOffTheMainThreadIntoItsOwnRowOnly)
{
    ImageFileFixture left;
    ImageFileFixture next;
    {
        QImage blue(QSize(400, 200), QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(QUrl(next.url).toLocalFile(), "PNG"));
    }
    const auto rowOf = [](const ImageFileFixture& file, const char* id) {
        ChatMessage message = imageTestMessage(QString::fromLatin1(id), file.url);
        MessageContentInput input(message, AppTokens::forCurrentPack(Brightness::Light));
        input.media = file.media;
        input.isOwn = true;
        auto content = std::make_unique<ImageMessageContent>(input, nullptr);
        content->layout(500);
        return content;
    };
    test::CpuPoolHeld pool;
    ASSERT_TRUE(pool.held());
    auto leftRow = rowOf(left, "m1");
    const QSize placeholder = leftRow->size();
    test::drainEvents(20);
    ASSERT_NE(leftRow->sizedImage(), nullptr);
    EXPECT_EQ(leftRow->sizedImage()->load().state(), ChatImageLoad::State::loading);
    EXPECT_EQ(leftRow->size(), placeholder);
    const QColor waiting = imageTestPixel(*leftRow);
    EXPECT_FALSE(waiting.red() > 100 && waiting.green() < 30 && waiting.blue() < 30) << waiting.name().toStdString();

    leftRow.reset();
    auto nextRow = rowOf(next, "m2");
    test::drainEvents(20);
    EXPECT_EQ(nextRow->sizedImage()->load().state(), ChatImageLoad::State::loading);
    pool.release();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return nextRow->sizedImage()->load().state() != ChatImageLoad::State::loading; }, 10000));
    test::drainEvents();
    EXPECT_EQ(nextRow->sizedImage()->load().state(), ChatImageLoad::State::loaded);
    nextRow->layout(500); // as the row does once told the picture's size
    // Its own picture (under the own upload's shade), not the left room's red one.
    const QColor shown = imageTestPixel(*nextRow);
    EXPECT_TRUE(shown.blue() > 100 && shown.red() < 30 && shown.green() < 30) << shown.name().toStdString();

    ImageFileFixture broken;
    {
        QFile file(QUrl(broken.url).toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a picture");
    }
    auto brokenRow = rowOf(broken, "m3");
    const QSize brokenPlaceholder = brokenRow->size();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return brokenRow->sizedImage()->load().state() != ChatImageLoad::State::loading; }, 10000));
    EXPECT_EQ(brokenRow->sizedImage()->load().state(), ChatImageLoad::State::failed);
    EXPECT_EQ(brokenRow->size(), brokenPlaceholder);
}

TEST(ImageMessageContent, ACaptionedPictureNarrowsItsBoxOnceItsSizeIsKnown)
{
    ImageFileFixture file({240, 120});
    ChatMessage message = imageTestMessage(QStringLiteral("m1"), file.url);
    message.content = QStringLiteral("The red one");
    MessageContentInput input(message, AppTokens::forCurrentPack(Brightness::Light));
    input.media = file.media;
    input.isOwn = true;
    ImageMessageContent content(input, nullptr);
    const int before = content.layout(500).width();
    ASSERT_NE(content.sizedImage(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return content.sizedImage()->load().state() != ChatImageLoad::State::loading; }));
    test::drainEvents();
    EXPECT_EQ(content.sizedImage()->displayedSize(), QSizeF(240, 120));
    // The caption box follows the picture down to its width, not the placeholder's.
    EXPECT_LT(content.layout(500).width(), before);
    EXPECT_EQ(content.size().width(), 240);
}

TEST(ImageMessageContent, OwnPendingPictureShowsItsFileUnderTheUploadOverlay)
{
    ImageFileFixture file;
    ChatMessage message = imageTestMessage(QStringLiteral("m1"), file.url, MessageStatus::pending);
    message.fileSize = 2048;
    MessageContentInput input(message, AppTokens::forCurrentPack(Brightness::Light));
    input.media = file.media;
    input.isOwn = true;
    input.state.online = false;
    int retries = 0;
    int pauses = 0;
    input.actions.retryUpload = [&] { ++retries; };
    input.actions.pauseUpload = [&] { ++pauses; };
    ImageMessageContent content(input, nullptr);
    content.layout(500); // 420 wide at most
    ASSERT_TRUE(test::pumpUntil([&] { return content.sizedImage()->load().state() != ChatImageLoad::State::loading; }));
    EXPECT_EQ(content.sizedImage()->load().state(), ChatImageLoad::State::loaded);
    EXPECT_EQ(content.sizedImage()->displayedSize(), QSizeF(400, 200));
    EXPECT_EQ(file.dimensions->find(file.url), QSizeF(400, 200));

    EXPECT_EQ(content.overlay(), ImageMessageContent::Overlay::retry);
    content.layout(500);
    const QPoint centre = content.mediaRect().center().toPoint();
    content.mousePress(centre, Qt::LeftButton);
    content.mouseRelease(centre, Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    input.state.online = true;
    ImageMessageContent online(input, nullptr);
    online.layout(500);
    EXPECT_EQ(online.overlay(), ImageMessageContent::Overlay::progress);
    const QPoint onlineCentre = online.mediaRect().center().toPoint();
    online.mousePress(onlineCentre, Qt::LeftButton);
    online.mouseRelease(onlineCentre, Qt::LeftButton);
    EXPECT_EQ(pauses, 1);

    input.state.retryingUpload = true;
    EXPECT_EQ(ImageMessageContent(input, nullptr).overlay(), ImageMessageContent::Overlay::retrying);
}

TEST(SizedImageContent, AMeasuredSizeReplacesAStoredOneAndOwnersHearOnlyWhileShown)
{
    ImageFileFixture file({400, 200});
    Preferences::instance().setString(ImageDimensionCache::kPreferenceKey, file.url + QStringLiteral("=100.0,100.0\n"));

    QList<QSizeF> told;
    SizedImageOptions options;
    options.fileUrl = file.url;
    options.maxWidth = 300;
    options.maxHeight = 600;
    options.ownMessage = true;
    options.media = file.media;
    const auto listen = [&told](SizedImageContent& view) {
        QObject::connect(&view, &SizedImageContent::sizeResolved, &view, [&told](QSizeF size) { told.append(size); });
    };
    auto view = std::make_unique<SizedImageContent>(options);
    listen(*view);
    EXPECT_EQ(view->displayedSize(), QSizeF(100, 100)) << "the stored size applies before the picture arrives";
    ASSERT_TRUE(test::pumpUntil([&] { return view->load().state() != ChatImageLoad::State::loading; }));
    test::drainEvents();
    EXPECT_EQ(view->displayedSize(), QSizeF(300, 150));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), QSizeF(300, 150));

    // Known in memory now: fitted at once; removed before the next frame, nobody is told.
    told.clear();
    view = std::make_unique<SizedImageContent>(options);
    listen(*view);
    EXPECT_EQ(view->displayedSize(), QSizeF(300, 150));
    view.reset();
    test::drainEvents();
    EXPECT_TRUE(told.isEmpty());
}

} // namespace
} // namespace tolvik
