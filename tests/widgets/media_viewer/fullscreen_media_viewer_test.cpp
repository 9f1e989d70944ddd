#include "widgets/media_viewer/fullscreen_media_viewer.h"

#include "models/chat/messages/chat_message.h"
#include "screens/chat/room_media_viewer.h"
#include "support/pump_until.h"
#include "widgets/chat_media/chat_image_load.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/glyph_label.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

ChatMediaItem viewerTestItem(int n, const QString& url = QString())
{
    ChatMediaItem item;
    item.messageId = QStringLiteral("m%1").arg(n);
    item.roomId = QStringLiteral("r1");
    item.url = url.isEmpty() ? QStringLiteral("https://storage.example/p%1.png").arg(n) : url;
    item.senderName = QStringLiteral("Ada");
    return item;
}

// A builder that draws nothing and loads nothing, so frames test offline.
MediaImageBuilder viewerTestBuilder()
{
    return [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(request.url, parent);
        label->setObjectName(QStringLiteral("testPicture"));
        return label;
    };
}

FullscreenMediaViewerOptions viewerTestOptions(int count, int current)
{
    FullscreenMediaViewerOptions options;
    for (int i = 0; i < count; ++i)
        options.index.items.append(viewerTestItem(i + 1));
    options.index.initialIndex = current;
    options.imageBuilder = viewerTestBuilder();
    return options;
}

TEST(FullscreenMediaViewer, StartsOnTheSafeIndexAndTitlesTheItem)
{
    FullscreenMediaViewer past(viewerTestOptions(3, 7));
    EXPECT_EQ(past.currentIndex(), 2);
    EXPECT_EQ(past.topBar()->subtitle(), QStringLiteral("3 / 3"));
    EXPECT_EQ(past.topBar()->title(), QStringLiteral("Ada"));

    FullscreenMediaViewerOptions options = viewerTestOptions(5, 1);
    options.index.items[1].isMine = true;
    FullscreenMediaViewer own(std::move(options));
    EXPECT_EQ(own.topBar()->title(), QStringLiteral("You"));
    EXPECT_EQ(own.topBar()->subtitle(), QStringLiteral("2 / 5"));

    // Paging moves the frame with it.
    own.goNext();
    EXPECT_EQ(own.currentIndex(), 2);
    EXPECT_EQ(own.topBar()->title(), QStringLiteral("Ada"));
    EXPECT_EQ(own.topBar()->subtitle(), QStringLiteral("3 / 5"));
    EXPECT_TRUE(own.strip()->cells()[2]->isSelected());
    EXPECT_FALSE(own.strip()->cells()[1]->isSelected());
}

TEST(FullscreenMediaViewer, TimestampReadsDayMonthYearAndTwelveHourClock)
{
    const QDateTime afternoon(QDate(2025, 3, 5), QTime(14, 7), Qt::LocalTime);
    const QDateTime midnight(QDate(2025, 12, 31), QTime(0, 5), Qt::LocalTime);
    const QDateTime noon(QDate(2025, 1, 1), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(formatViewerTimestamp(Instant::fromMillis(afternoon.toMSecsSinceEpoch())),
              QStringLiteral("05/03/2025, 2:07 PM"));
    EXPECT_EQ(formatViewerTimestamp(Instant::fromMillis(midnight.toMSecsSinceEpoch())),
              QStringLiteral("31/12/2025, 12:05 AM"));
    EXPECT_EQ(formatViewerTimestamp(Instant::fromMillis(noon.toMSecsSinceEpoch())),
              QStringLiteral("01/01/2025, 12:00 PM"));
}

TEST(FullscreenMediaViewer, ZoomAboveTheThresholdStopsPagingAndSwipe)
{
    FullscreenMediaViewer viewer(viewerTestOptions(3, 1));
    auto* page = qobject_cast<ImagePage*>(viewer.pageAt(1));
    ASSERT_NE(page, nullptr);
    struct Step
    {
        double scale;
        bool zoomed;
    };
    const Step steps[] = {{1.04, false}, {1.05, false}, {1.06, true}, {2.0, true}, {1.0, false}};
    for (const Step& step : steps) {
        page->setTransform(QTransform::fromScale(step.scale, step.scale));
        EXPECT_EQ(page->isZoomed(), step.zoomed) << step.scale;
        EXPECT_EQ(viewer.isZoomed(), step.zoomed) << step.scale;
        EXPECT_EQ(viewer.pagingEnabled(), !step.zoomed) << step.scale;
        EXPECT_EQ(viewer.swipeEnabled(), !step.zoomed) << step.scale;
    }
}

TEST(ImagePage, ReportsEachFlipOfItsZoomOnce)
{
    QList<bool> reported;
    ImagePage page(QStringLiteral("https://storage.example/a.png"), QStringLiteral("m1"), false, viewerTestBuilder());
    QObject::connect(&page, &ImagePage::zoomedChanged, [&reported](bool zoomed) { reported.append(zoomed); });
    for (double scale : {1.04, 1.06, 1.5, 1.06, 1.0, 1.02})
        page.setTransform(QTransform::fromScale(scale, scale));
    EXPECT_EQ(reported, (QList<bool>{true, false}));
}

TEST(FullscreenMediaViewer, DeleteClosesTheViewerBeforeItAsks)
{
    QStringList order;
    FullscreenMediaViewerOptions options = viewerTestOptions(2, 0);
    options.offered = {MediaViewerAction::remove};
    FullscreenMediaViewer viewer(std::move(options));
    QObject::connect(&viewer, &FullscreenMediaViewer::closed, [&order] { order.append(QStringLiteral("closed")); });
    QObject::connect(&viewer, &FullscreenMediaViewer::actionRequested,
                     [&order](MediaViewerAction action, const ChatMediaItem& item) {
                         EXPECT_EQ(action, MediaViewerAction::remove);
                         order.append(QStringLiteral("delete ") + item.messageId);
                     });
    QToolButton* remove = viewer.topBar()->button(QStringLiteral("Delete"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(order, (QStringList{QStringLiteral("closed"), QStringLiteral("delete m1")}));
}

TEST(FullscreenMediaViewer, OnlyTheOfferedActionsShowAndEachTellsTheShownItem)
{
    FullscreenMediaViewerOptions options = viewerTestOptions(2, 1);
    options.offered = {MediaViewerAction::star, MediaViewerAction::info};
    FullscreenMediaViewer viewer(std::move(options));
    QStringList asked;
    QObject::connect(&viewer, &FullscreenMediaViewer::actionRequested,
                     [&asked](MediaViewerAction action, const ChatMediaItem& item) {
                         asked.append(QStringLiteral("%1 %2").arg(int(action)).arg(item.messageId));
                     });
    // Share always shows; not offered, it asks for nothing.
    EXPECT_EQ(viewer.topBar()->buttonTooltips(), (QStringList{"Star", "Share", "Info", "Close"}));
    viewer.topBar()->button(QStringLiteral("Share"))->click();
    viewer.topBar()->button(QStringLiteral("Info"))->click();
    viewer.topBar()->button(QStringLiteral("Star"))->click();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("%1 m2").arg(int(MediaViewerAction::info)),
                                  QStringLiteral("%1 m2").arg(int(MediaViewerAction::star))}));
}

TEST(FullscreenMediaViewer, EscapeAndTheEmptyPageClose)
{
    FullscreenMediaViewer viewer(viewerTestOptions(2, 0));
    int closes = 0;
    QObject::connect(&viewer, &FullscreenMediaViewer::closed, [&closes] { ++closes; });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &escape);
    EXPECT_EQ(closes, 1);

    FullscreenMediaViewer empty(FullscreenMediaViewerOptions{});
    int emptyCloses = 0;
    QObject::connect(&empty, &FullscreenMediaViewer::closed, [&emptyCloses] { ++emptyCloses; });
    auto* none = empty.findChild<QPushButton*>(QStringLiteral("viewerNoMedia"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), QStringLiteral("No media"));
    none->click();
    EXPECT_EQ(emptyCloses, 1);
    EXPECT_EQ(empty.topBar(), nullptr);
}

TEST(DesktopViewerTopBar, ShowsOnlyTheGivenActionsInTheirOrder)
{
    ViewerBarActions bare;
    bare.close = [] {};
    bare.share = [] {};
    DesktopViewerTopBar plain(QStringLiteral("Ada"), QStringLiteral("1 / 2"), false, bare);
    EXPECT_EQ(plain.buttonTooltips(), (QStringList{QStringLiteral("Share"), QStringLiteral("Close")}));

    ViewerBarActions all = bare;
    QStringList ran;
    for (auto [slot, name] : {std::pair{&all.react, "react"}, {&all.reply, "reply"}, {&all.star, "star"},
                              {&all.forward, "forward"}, {&all.download, "download"}, {&all.edit, "edit"},
                              {&all.remove, "delete"}, {&all.info, "info"}}) {
        const char* label = name; // clang 14 cannot capture a structured binding
        *slot = [&ran, label] { ran.append(QString::fromLatin1(label)); };
    }
    DesktopViewerTopBar starred(QStringLiteral("Ada"), QString(), true, all);
    EXPECT_EQ(starred.buttonTooltips(),
              (QStringList{"React", "Reply", "Unstar", "Forward", "Download", "Share", "Edit", "Delete", "Info",
                           "Close"}));
    starred.button(QStringLiteral("Unstar"))->click();
    starred.button(QStringLiteral("Info"))->click();
    EXPECT_EQ(ran, (QStringList{"star", "info"}));

    DesktopViewerTopBar unstarred(QStringLiteral("Ada"), QString(), false, all);
    EXPECT_NE(unstarred.button(QStringLiteral("Star")), nullptr);
    EXPECT_EQ(unstarred.button(QStringLiteral("Unstar")), nullptr);

    // Every button draws an icon of the app's icon font, white, the starred one in the warning colour;
    // none shows a text symbol.
    for (QToolButton* button : starred.findChildren<QToolButton*>()) {
        EXPECT_TRUE(button->text().isEmpty()) << button->toolTip().toStdString();
        auto* icon = button->findChild<GlyphLabel*>(QStringLiteral("viewerBarIcon"));
        ASSERT_NE(icon, nullptr) << button->toolTip().toStdString();
        EXPECT_EQ(icon->color(), button->toolTip() == QLatin1String("Unstar") ? currentTokens().colors.warning
                                                                              : QColor(Qt::white))
            << button->toolTip().toStdString();
    }
    auto* star = unstarred.button(QStringLiteral("Star"))->findChild<GlyphLabel*>(QStringLiteral("viewerBarIcon"));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->color(), QColor(Qt::white));
    EXPECT_NE(starred.button(QStringLiteral("Delete"))->findChild<GlyphLabel*>()->glyph(),
              starred.button(QStringLiteral("Info"))->findChild<GlyphLabel*>()->glyph());
}

TEST(MediaViewerScaffold, CaptionAndChromePanels)
{
    MediaViewerScaffold::Parts noCaption;
    noCaption.topPanel = new QLabel(QStringLiteral("bar"));
    noCaption.body = new QWidget;
    noCaption.caption = QString();
    MediaViewerScaffold bare(noCaption, true);
    EXPECT_EQ(bare.captionLabel(), nullptr);
    EXPECT_EQ(bare.chromePanels().size(), 1);

    MediaViewerScaffold::Parts parts;
    parts.topPanel = new QLabel(QStringLiteral("bar"));
    parts.body = new QWidget;
    parts.caption = QStringLiteral("Hi");
    parts.thumbnailStrip = new QLabel(QStringLiteral("strip"));
    MediaViewerScaffold scaffold(parts, true);
    scaffold.resize(400, 600);
    ASSERT_NE(scaffold.captionLabel(), nullptr);
    EXPECT_EQ(scaffold.captionLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    ASSERT_EQ(scaffold.chromePanels().size(), 3);

    // Hiding swaps the content out at once; the body stays.
    scaffold.setChromeVisible(false);
    for (ViewerChromePanel* panel : scaffold.chromePanels()) {
        EXPECT_FALSE(panel->isContentShown());
        EXPECT_TRUE(panel->content()->isHidden());
    }
    EXPECT_FALSE(parts.body->isHidden());
    EXPECT_TRUE(test::pumpUntil([&] { return scaffold.chromePanels()[0]->maximumHeight() == 0; }));
    scaffold.setChromeVisible(true);
    for (ViewerChromePanel* panel : scaffold.chromePanels())
        EXPECT_FALSE(panel->content()->isHidden());
    EXPECT_TRUE(test::pumpUntil([&] { return scaffold.chromePanels()[0]->maximumHeight() == QWIDGETSIZE_MAX; }));
    // Settled panels paint plainly: a lasting fade would nest inside the page's own.
    for (ViewerChromePanel* panel : scaffold.chromePanels())
        EXPECT_EQ(panel->content()->graphicsEffect(), nullptr);
    // Shown again at once in the middle of a fade: fully opaque, no fade left over.
    scaffold.setChromeVisible(false);
    scaffold.chromePanels()[0]->setShown(true, false);
    EXPECT_EQ(scaffold.chromePanels()[0]->content()->graphicsEffect(), nullptr);
}

TEST(FullscreenMediaViewer, TapTogglesChromeAndThumbnailsSelect)
{
    FullscreenMediaViewerOptions options = viewerTestOptions(3, 0);
    options.index.items[2].url.clear();
    options.index.items[2].type = ChatMediaType::video;
    FullscreenMediaViewer viewer(std::move(options));
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_NE(viewer.strip(), nullptr);
    ThumbnailCell* empty = viewer.strip()->cells()[2];
    EXPECT_EQ(empty->picture(), nullptr);
    EXPECT_NE(empty->findChild<QLabel*>(QStringLiteral("thumbnailPlay")), nullptr);
    QTest::mouseClick(empty, Qt::LeftButton);
    EXPECT_EQ(viewer.currentIndex(), 2);

    QWidget* swipe = viewer.findChild<QWidget*>(QStringLiteral("viewerSwipe"));
    ASSERT_NE(swipe, nullptr);
    QTest::mouseClick(swipe, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    EXPECT_FALSE(viewer.chromeVisible());
    EXPECT_FALSE(viewer.scaffold()->chromePanels()[0]->isContentShown());
    QTest::mouseClick(swipe, Qt::LeftButton, Qt::NoModifier, QPoint(400, 200));
    EXPECT_TRUE(viewer.chromeVisible());
    // A sideways drag pages; a mostly upright one does not.
    QTest::mousePress(swipe, Qt::LeftButton, {}, QPoint(250, 200));
    QTest::mouseRelease(swipe, Qt::LeftButton, {}, QPoint(400, 220));
    EXPECT_EQ(viewer.currentIndex(), 1);
    QTest::mousePress(swipe, Qt::LeftButton, {}, QPoint(250, 300));
    QTest::mouseRelease(swipe, Qt::LeftButton, {}, QPoint(340, 100));
    EXPECT_EQ(viewer.currentIndex(), 1);
    EXPECT_TRUE(viewer.chromeVisible());

    FullscreenMediaViewer single(viewerTestOptions(1, 0));
    EXPECT_EQ(single.strip(), nullptr);
}

// The real loader behind the viewer's pages.
struct ViewerFileFixture
{
    QTemporaryDir dir;
    QString url;

    ViewerFileFixture()
    {
        const QString path = dir.filePath(QStringLiteral("x.png"));
        QImage image(QSize(40, 30), QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(path);
        url = QUrl::fromLocalFile(path).toString();
    }
};

TEST(SignedGalleryImage, LocalFilesOnlyForTheViewersOwnMessages)
{
    ViewerFileFixture file;
    for (bool own : {false, true}) {
        MediaImageRequest request;
        request.url = file.url;
        request.messageId = QStringLiteral("m1");
        request.ownMessage = own;
        request.errorBuilder = [](QWidget* p) { return makeBrokenImageMark(p, 20); };
        SignedGalleryImage image(request, ChatMediaServices{});
        ASSERT_TRUE(test::pumpUntil([&] { return image.pending()->state() != ChatImageLoad::State::loading; }));
        EXPECT_EQ(image.pending()->state(), own ? ChatImageLoad::State::loaded : ChatImageLoad::State::failed);
        EXPECT_EQ(image.findChild<QWidget*>(QStringLiteral("brokenImageMark")) != nullptr, !own);
    }
}

TEST(SignedGalleryImage, NewAddressOrMessageLoadsAgain)
{
    MediaImageRequest request;
    request.url = QStringLiteral("https://storage.example/a.png");
    request.messageId = QStringLiteral("m1");
    request.errorBuilder = [](QWidget* p) { return new QWidget(p); };
    SignedGalleryImage image(request, ChatMediaServices{});
    QPointer<ChatImageLoad> first = image.pending();
    request.fit = MediaImageFit::contain;
    image.setRequest(request);
    EXPECT_EQ(image.pending(), first.data());

    request.url = QStringLiteral("https://storage.example/b.png");
    image.setRequest(request);
    EXPECT_TRUE(first.isNull());
    QPointer<ChatImageLoad> second = image.pending();
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->source().url, request.url);

    request.messageId = QStringLiteral("m2");
    image.setRequest(request);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(image.pending()->source().messageId, QStringLiteral("m2"));
}

ChatMessage roomViewerMessage(const QString& id, qint64 at, std::optional<QString> fileUrl)
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.messageType = MessageType::image;
    message.fileUrl = std::move(fileUrl);
    message.createdAt = Instant::fromSeconds(at);
    return message;
}

TEST(RoomMediaViewer, PagesTheRoomOrFallsBackToTheTappedBubble)
{
    const QList<ChatMessage> room = {roomViewerMessage("a", 1, QStringLiteral("https://s/a.png")),
                                     roomViewerMessage("b", 2, QStringLiteral("https://s/b.png"))};
    const ChatMediaIndex inRoom = roomMediaIndexFor(room, {room[1]}, 0, QStringLiteral("r1"), QStringLiteral("me"));
    EXPECT_EQ(inRoom.items.size(), 2);
    EXPECT_EQ(inRoom.safeCurrentIndex(), 1);

    const ChatMessage unloaded = roomViewerMessage("z", 9, QStringLiteral("https://s/z.png"));
    const ChatMediaIndex alone = roomMediaIndexFor(room, {unloaded}, 0, QStringLiteral("r1"), QStringLiteral("me"));
    ASSERT_EQ(alone.items.size(), 1);
    EXPECT_EQ(alone.items[0].messageId, QStringLiteral("z"));
}

} // namespace
} // namespace tolvik
