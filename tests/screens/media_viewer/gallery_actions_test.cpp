#include "screens/media_viewer/gallery_actions.h"

#include "providers/chat/rooms/chat_account_calls.h"
#include "screens/chat/views/picking/forward_to_screen.h"
#include "screens/forwarding/share_sent_moment.h"

#include "support/fixtures/chat_holder_fixture.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/files/temp_files.h"
#include "utils/time/local_zone.h"
#include "widgets/media_viewer/route_fade.h"
#include "widgets/media_viewer/system_share_sheet.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class RecordingShareSheet final : public SystemShareSheet
{
public:
    QCoro::Task<void> share(SystemShareRequest request) override
    {
        shared.append(request.files);
        texts.append(request.text);
        anchors.append(request.anchor);
        co_return;
    }
    QList<QStringList> shared;
    QStringList texts;
    QList<std::optional<QRect>> anchors;
};

ChatMediaItem galleryTestItem(const QString& id, const QString& roomId)
{
    ChatMediaItem item;
    item.messageId = id;
    item.roomId = roomId;
    item.url = QStringLiteral("https://storage.example/%1.png").arg(id);
    item.senderName = QStringLiteral("Bob");
    return item;
}

QString galleryTestSnack(test::SnackWindow& window)
{
    test::pumpUntil([&] { return window.snacks->isShowing(); }, 3000);
    return window.snacks->currentText();
}

TEST(GalleryActions, InfoRowsNameTheSenderAndLeaveOutWhatIsUnknown)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    setLocalTimeZoneForTesting(QTimeZone::utc());
    ChatMediaItem bare = galleryTestItem(QStringLiteral("m1"), QStringLiteral("r1"));
    ChatMediaItem full = bare;
    full.isMine = true;
    full.type = ChatMediaType::video;
    full.caption = QStringLiteral("Harbour at dusk");
    full.sentAt = Instant::fromMillis(QDateTime(QDate(2025, 3, 5), QTime(14, 7), QTimeZone::utc()).toMSecsSinceEpoch());
    ChatMediaItem emptyCaption = bare;
    emptyCaption.caption = QString();

    using Rows = QList<QPair<QString, QString>>;
    EXPECT_EQ(GalleryActions::infoRows(bare), (Rows{{"From", "Bob"}, {"Type", "Image"}}));
    EXPECT_EQ(GalleryActions::infoRows(emptyCaption), (Rows{{"From", "Bob"}, {"Type", "Image"}}));
    EXPECT_EQ(GalleryActions::infoRows(full), (Rows{{"From", "You"},
                                                    {"Sent", QString::fromUtf8("Mar 5, 2025 • 2:07 PM")},
                                                    {"Type", "Video"},
                                                    {"Caption", "Harbour at dusk"}}));
    setLocalTimeZoneForTesting(QTimeZone());
    QLocale::setDefault(previous);
}

class GalleryShareTest : public ::testing::Test
{
protected:
    ~GalleryShareTest() override { HttpTransport::setTrustedHosts({}); }

    QString share(const QString& url, MediaShareOptions options = {})
    {
        options.sheet = &sheet;
        test::waitForTask(GalleryActions::share(&window.window, url, options));
        return window.snacks->isShowing() ? window.snacks->currentText() : QString();
    }

    test::SnackWindow window{900, 600};
    RecordingShareSheet sheet;
    test::HttpTestServer server;
    QTemporaryDir dir;
};

TEST_F(GalleryShareTest, OwnLocalFilesAreSharedInPlaceAndOthersNever)
{
    const QString path = dir.filePath(QStringLiteral("mine.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();

    MediaShareOptions own;
    own.localAllowed = true;
    EXPECT_EQ(share(QUrl::fromLocalFile(path).toString(), own), QString());
    EXPECT_EQ(share(path, own), QString());
    ASSERT_EQ(sheet.shared, (QList<QStringList>{{path}, {path}}));
    // Anchored to the window's upper half.
    EXPECT_EQ(sheet.anchors.first(), std::optional<QRect>(QRect(0, 0, 900, 300)));

    // Another sender's local path reads as missing, whether or not it exists here.
    EXPECT_EQ(share(QUrl::fromLocalFile(path).toString()),
              QStringLiteral("Could not share: Exception: Local file does not exist"));
    window.snacks->clear();
    EXPECT_EQ(share(dir.filePath(QStringLiteral("gone.png")), own),
              QStringLiteral("Could not share: Exception: Local file does not exist"));
    EXPECT_EQ(sheet.shared.size(), 2);
}

TEST_F(GalleryShareTest, WebPicturesAreDownloadedIntoATemporaryCopy)
{
    HttpTransport::setTrustedHosts({server.url(QStringLiteral("/")).toString()});
    server.setHandler([](const test::HttpTestServer::Request& request) {
        if (request.path() == "/missing")
            return test::HttpTestServer::Reply::text(404, "no");
        if (request.path() == "/empty")
            return test::HttpTestServer::Reply::text(200, "");
        return test::HttpTestServer::Reply::text(200, "picture bytes");
    });

    EXPECT_EQ(share(server.url(QStringLiteral("/p.jpg")).toString()), QString());
    ASSERT_EQ(sheet.shared.size(), 1);
    const QString copy = sheet.shared[0][0];
    // Text targets get the picture's address.
    EXPECT_EQ(sheet.texts[0], server.url(QStringLiteral("/p.jpg")).toString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^image_\\d+\\.jpg$")).match(QFileInfo(copy).fileName()).hasMatch());
    EXPECT_TRUE(copy.startsWith(temporaryFilesFolder()));
    QFile written(copy);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("picture bytes"));
    EXPECT_FALSE(server.requests().last().hasHeader("authorization"));

    MediaShareOptions named;
    named.fileName = QStringLiteral("../evidence 1.png");
    EXPECT_EQ(share(server.url(QStringLiteral("/p.jpg")).toString(), named), QString());
    ASSERT_EQ(sheet.shared.size(), 2);
    EXPECT_EQ(QFileInfo(sheet.shared[1][0]).dir().dirName().startsWith(QStringLiteral("file_")), true);
    EXPECT_TRUE(sheet.shared[1][0].startsWith(temporaryFilesFolder()));

    EXPECT_EQ(share(server.url(QStringLiteral("/missing")).toString()),
              QStringLiteral("Could not share: Exception: Failed to download (status 404)"));
    window.snacks->clear();
    EXPECT_EQ(share(server.url(QStringLiteral("/empty")).toString()),
              QStringLiteral("Could not share: Exception: Failed to download (status 200)"));
    EXPECT_EQ(sheet.shared.size(), 2);
}

TEST_F(GalleryShareTest, AMessageCannotPointTheDownloadAtAPrivateHost)
{
    const int before = int(server.requests().size());
    const QString shown = share(server.url(QStringLiteral("/p.jpg")).toString());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not share: "))) << shown.toStdString();
    EXPECT_EQ(int(server.requests().size()), before);
    EXPECT_TRUE(sheet.shared.isEmpty());
}

TEST(ClipboardShareSheet, CopiesTheFilesAsAUriListWithTheAddress)
{
    ClipboardShareSheet sheet;
    SystemShareRequest request;
    request.files = {QStringLiteral("/tmp/a b.png"), QStringLiteral("/tmp/c.png")};
    request.text = QStringLiteral("https://storage.example/a.png");
    test::waitForTask(sheet.share(request));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), (QList<QUrl>{QUrl::fromLocalFile(request.files[0]), QUrl::fromLocalFile(request.files[1])}));
    EXPECT_EQ(copied->text(), request.text);

    request.text.clear();
    test::waitForTask(sheet.share(request));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/tmp/a b.png\n/tmp/c.png"));
}

TEST(RouteFade, TheViewerFadesInAndOutUnlessMotionIsReduced)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(600, 400);
    window.show();
    FullscreenMediaViewerOptions options;
    options.index.items = {galleryTestItem(QStringLiteral("m1"), QStringLiteral("r1"))};
    options.imageBuilder = [](const MediaImageRequest&, QWidget* parent) { return new QWidget(parent); };

    QPointer<FullscreenMediaViewer> viewer = FullscreenMediaViewer::openOver(&window, options);
    ASSERT_TRUE(viewer->fade());
    EXPECT_DOUBLE_EQ(viewer->fade()->opacity(), 0);
    clock.advanceMs(110);
    EXPECT_GT(viewer->fade()->opacity(), 0.3);
    EXPECT_LT(viewer->fade()->opacity(), 0.7);
    clock.advanceMs(120);
    EXPECT_DOUBLE_EQ(viewer->fade()->opacity(), 1);

    int closes = 0;
    QObject::connect(viewer, &FullscreenMediaViewer::closed, [&closes] { ++closes; });
    viewer->closeViewer();
    EXPECT_EQ(closes, 1); // closed for the callers at once
    test::drainEvents();
    ASSERT_TRUE(viewer);
    clock.advanceMs(90);
    EXPECT_GT(viewer->fade()->opacity(), 0.3);
    clock.advanceMs(110); // past the last 16 ms frame of the 180
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);

    ReducedMotion::instance().setEnabled(true);
    QPointer<FullscreenMediaViewer> still = FullscreenMediaViewer::openOver(&window, options);
    EXPECT_DOUBLE_EQ(still->fade()->opacity(), 1);
    EXPECT_FALSE(still->fade()->isRunning());
    still->closeViewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(still);
    ReducedMotion::instance().setEnabled(false);
}

class GalleryChatTest : public ChatHolderFixture
{
protected:
    GalleryChatTest() : ChatHolderFixture({.listPeople = true}) {}

    MediaViewerChatRef ref(ChatHolderProbe& notifier) { return MediaViewerChatRef{scope.get(), &notifier, forwardSendOf(*scope, chatService)}; }
    std::size_t hideRequests()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/messages/delete-for-me"), "POST").size();
    }
    PanelRoute* topRoute()
    {
        test::pumpUntil([&] { return !PanelRoute::openRoutes(&window.window).isEmpty(); }, 3000);
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }

    test::SnackWindow window{900, 600};
};

// Answers no address and notes what it was asked for.
class GalleryRecordingVideos final : public VideoSourceResolver
{
public:
    QCoro::Task<std::optional<QUrl>> resolve(VideoPageSource source) override
    {
        asked.append(source.messageId);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QUrl>> onDisk(QUrl resolved, VideoPageSource) override { co_return resolved; }
    std::optional<QString> cachedFile(const QString&) override { return std::nullopt; }
    QStringList asked;
};

TEST_F(GalleryChatTest, AVideoOpenedFromTheGalleryIsLookedUpThroughTheAccountsVideos)
{
    ChatHolderProbe& notifier = signedInHolder();
    auto videos = std::make_shared<GalleryRecordingVideos>();
    MediaViewerChatRef chat = ref(notifier);
    chat.media.videoSources = videos;
    ChatMediaItem item = galleryTestItem(QStringLiteral("m-video"), QStringLiteral("r1"));
    item.type = ChatMediaType::video;
    item.url = QStringLiteral("https://storage.example/m-video.mp4");
    ChatMediaIndex index;
    index.items = {item};
    const MediaViewerOpening opening = GalleryActions::viewerOpening(&window.window, chat, index);
    QPointer<FullscreenMediaViewer> viewer = FullscreenMediaViewer::openOver(&window.window, opening.options);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(test::pumpUntil([&] { return !videos->asked.isEmpty(); }, 3000));
    EXPECT_EQ(videos->asked, QStringList{QStringLiteral("m-video")});
    viewer->closeViewer();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(GalleryChatTest, StarAlwaysStarsAndSaysSo)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage message = sentMessage(notifier, QStringLiteral("picture"));
    for (int i = 0; i < 2; ++i) {
        window.snacks->clear();
        test::waitForTask(GalleryActions::toggleStar(&window.window, message.id, scope->read(chatAccountCallsProvider)));
        EXPECT_EQ(galleryTestSnack(window), QStringLiteral("Added to favourites"));
    }
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/") + message.id + QStringLiteral("/star"),
                                  "POST")
                  .size(),
              2u);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/") + message.id + QStringLiteral("/star"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    window.snacks->clear();
    test::waitForTask(GalleryActions::toggleStar(&window.window, message.id, scope->read(chatAccountCallsProvider)));
    EXPECT_TRUE(galleryTestSnack(window).startsWith(QStringLiteral("Failed to star: ")));
    backend->clearOverrides();
}

TEST_F(GalleryChatTest, DeleteAsksFirstAndHidesOnlyForThisUser)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage message = sentMessage(notifier, QStringLiteral("picture"));

    QCoro::Task<void> cancelled = GalleryActions::deleteMedia(&window.window, ref(notifier), message.id);
    PanelRoute* route = topRoute();
    ASSERT_NE(route, nullptr);
    route->findChild<AppButton*>(QStringLiteral("confirmCancel"))->activate();
    test::waitForTask(std::move(cancelled));
    test::drainEvents();
    EXPECT_FALSE(window.snacks->isShowing());
    EXPECT_TRUE(chatHolderRow(messages().state().messages, message.id));
    EXPECT_EQ(hideRequests(), 0u);

    QCoro::Task<void> confirmed = GalleryActions::deleteMedia(&window.window, ref(notifier), message.id);
    route = topRoute();
    ASSERT_NE(route, nullptr);
    route->findChild<AppButton*>(QStringLiteral("confirmAccept"))->activate();
    test::waitForTask(std::move(confirmed));
    EXPECT_EQ(galleryTestSnack(window), QStringLiteral("Media deleted"));
    quiesce();
    EXPECT_EQ(hideRequests(), 1u);
    EXPECT_TRUE(serverIds(roomId).contains(message.id)); // others still see it
}

TEST_F(GalleryChatTest, ForwardFindsTheMessageOrSaysWhereToOpenIt)
{
    ChatHolderProbe& notifier = signedInHolder();
    const ChatMessage message = sentMessage(notifier, QStringLiteral("picture"));

    test::waitForTask(GalleryActions::forward(&window.window, ref(notifier), galleryTestItem(QStringLiteral("unknown"), roomId)));
    EXPECT_EQ(galleryTestSnack(window),
              QStringLiteral("Open this message in chat to forward it (it isn't in the active list)"));
    EXPECT_TRUE(PanelRoute::openRoutes(&window.window).isEmpty());
    window.snacks->clear();

    // Every room the holder lists, whatever the workspace.
    StateContainer listed(*scope, std::vector<ProviderOverride>{chatRoomsProvider.overrideWith(
                                      [](Watch& w) { return w.watch(roomsNotifierProvider).chatRooms; })});
    const MediaViewerChatRef withRooms{&listed, &notifier, forwardSendOf(listed, chatService)};
    ASSERT_TRUE(GalleryActions::messageForItem(withRooms, galleryTestItem(message.id, roomId)));
    installForwardToScreen(listed);
    QCoro::Task<void> forwarding = GalleryActions::forward(&window.window, withRooms, galleryTestItem(message.id, roomId));
    test::drainEvents();
    auto* screen = window.window.findChild<ForwardToScreen*>();
    ASSERT_NE(screen, nullptr) << window.snacks->currentText().toStdString();
    EXPECT_FALSE(screen->entryIds().contains(roomId)) << "never back into the message's own room";
    ASSERT_TRUE(screen->entryIds().contains(otherRoomId));
    screen->toggleSelected(otherRoomId);
    screen->submit();
    test::waitForTask(std::move(forwarding));
    quiesce();
    // The confirmation closes on its own once the copy landed.
    clock.advanceMs(ShareSentMoment::kRewardsOffCloseMs + ShareSentMoment::kShownLongEnoughMs);
    test::drainEvents();
    EXPECT_FALSE(window.snacks->isShowing());
    EXPECT_EQ(serverIds(otherRoomId).size(), 1);
}

} // namespace
} // namespace tolvik
