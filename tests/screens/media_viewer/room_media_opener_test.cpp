#include "screens/chat/room_media_viewer.h"

#include "models/chat/messages/chat_message.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

ChatMessage openerTestMessage(const QString& id, qint64 at, MessageType type = MessageType::image,
                              const QString& sender = QStringLiteral("ada"))
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.senderId = sender;
    message.senderName = QStringLiteral("Ada");
    message.messageType = type;
    message.fileUrl = QStringLiteral("https://storage.example/%1.png").arg(id);
    message.content = QStringLiteral("caption of %1").arg(id);
    message.createdAt = Instant::fromSeconds(at);
    return message;
}

class RoomMediaOpenerTest : public ::testing::Test
{
protected:
    std::shared_ptr<RoomMediaOpener> makeOpener()
    {
        RoomMediaSetup setup;
        setup.imageBuilder = [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
            return new QLabel(request.url, parent);
        };
        const auto record = [this](const char* what) {
            return [this, what](const ChatMessage& m) { log.append(QStringLiteral("%1 %2").arg(what, m.id)); };
        };
        setup.actions.forward = record("forward");
        setup.actions.star = record("star");
        setup.actions.unstar = record("unstar");
        setup.actions.deleteForMe = record("delete_me");
        setup.actions.reply = record("reply");
        setup.starredIds = [this](const QString&) { return starred; };
        setup.findMessage = [this](const QString& id) -> std::optional<ChatMessage> {
            for (const ChatMessage& m : elsewhere) {
                if (m.id == id)
                    return m;
            }
            return std::nullopt;
        };
        setup.ops.hooks.editImage = [this](QWidget*, QString path) -> QCoro::Task<std::optional<QString>> {
            log.append(QStringLiteral("editor ") + path);
            co_return std::nullopt;
        };
        return std::make_shared<RoomMediaOpener>(&window.window,
                                                 [this] {
                                                     RoomMediaView view;
                                                     view.roomMessages = room;
                                                     view.roomId = QStringLiteral("r1");
                                                     view.currentUserId = QStringLiteral("me");
                                                     return view;
                                                 },
                                                 std::move(setup));
    }

    test::SnackWindow window;
    QList<ChatMessage> room;
    QList<ChatMessage> elsewhere;
    QSet<QString> starred;
    QStringList log;
};

TEST_F(RoomMediaOpenerTest, ActionsActOnTheMessageOfTheItemShown)
{
    room = {openerTestMessage("a", 1), openerTestMessage("b", 2), openerTestMessage("c", 3)};
    starred = {QStringLiteral("a")};
    const auto opener = makeOpener();
    const MediaViewerOpening opening = opener->viewerOpening({room[1]}, 0);
    const FullscreenMediaViewerOptions& options = opening.options;
    const MediaViewerHandlers& handlers = opening.handlers;
    ASSERT_EQ(options.index.items.size(), 3);
    EXPECT_EQ(options.index.safeCurrentIndex(), 1);
    EXPECT_TRUE(options.index.items[0].isStarred);
    EXPECT_FALSE(options.index.items[1].isStarred);

    // Swiped to the first and acted there: the first message.
    handlers.onForward(options.index.items[0]);
    handlers.onStar(options.index.items[0]);
    handlers.onStar(options.index.items[1]);
    handlers.onReply(options.index.items[2]);
    handlers.onDelete(options.index.items[2]);
    EXPECT_EQ(log, (QStringList{QStringLiteral("forward a"), QStringLiteral("unstar a"), QStringLiteral("star b"),
                                QStringLiteral("reply c"), QStringLiteral("delete_me c")}));

    // An item whose message the room no longer holds comes from the chat state, else nothing happens.
    log.clear();
    ChatMediaItem gone = options.index.items[2];
    room.removeLast();
    handlers.onForward(gone);
    elsewhere = {openerTestMessage("c", 3)};
    handlers.onForward(gone);
    EXPECT_EQ(log, QStringList{QStringLiteral("forward c")});

    // Info and react are not offered when the room has no such action.
    EXPECT_FALSE(handlers.onInfo);
    EXPECT_FALSE(handlers.onReact);
    EXPECT_FALSE(options.offers(MediaViewerAction::info));
    EXPECT_FALSE(options.offers(MediaViewerAction::react));
    EXPECT_TRUE(options.offers(MediaViewerAction::remove));
}

TEST_F(RoomMediaOpenerTest, AMessageNotYetInTheRoomOpensAloneWithItsOwnStar)
{
    room = {openerTestMessage("a", 1)};
    const ChatMessage fresh = openerTestMessage("new", 5);
    starred = {QStringLiteral("new")};
    const FullscreenMediaViewerOptions options = makeOpener()->viewerOpening({fresh}, 0).options;
    ASSERT_EQ(options.index.items.size(), 1);
    EXPECT_EQ(options.index.items[0].messageId, QStringLiteral("new"));
    EXPECT_EQ(options.index.items[0].caption, std::optional<QString>(QStringLiteral("caption of new")));
    EXPECT_TRUE(options.index.items[0].isStarred);
}

TEST_F(RoomMediaOpenerTest, EditingAVideoOpensNothing)
{
    room = {openerTestMessage("v", 1, MessageType::video)};
    const MediaViewerOpening opening = makeOpener()->viewerOpening(room, 0);
    opening.handlers.onEdit(opening.options.index.items[0]);
    test::drainEvents();
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Editing is available for photos"));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(RoomMediaOpenerTest, TheAlbumGetsTheRoomsStarsAndActsOnEachImage)
{
    room = {openerTestMessage("a", 1), openerTestMessage("b", 2, MessageType::image, QStringLiteral("me"))};
    starred = {QStringLiteral("b")};
    const auto opener = makeOpener();
    const AlbumViewerOpening opening = opener->albumOpening(room, 1);
    const AlbumViewerInputs& inputs = opening.inputs;
    EXPECT_EQ(inputs.starredIds, starred);
    EXPECT_EQ(inputs.initialIndex, 1);

    opening.actions.onToggleStar(room[1]);
    opening.actions.onToggleStar(room[0]);
    // No forward-many action: each message is forwarded in turn.
    opening.actions.onForwardMessages(room);
    opening.actions.onDeleteMessagesForMe(room);
    EXPECT_EQ(log, (QStringList{QStringLiteral("unstar b"), QStringLiteral("star a"), QStringLiteral("forward a"),
                                QStringLiteral("forward b"), QStringLiteral("delete_me a"), QStringLiteral("delete_me b")}));
    EXPECT_FALSE(opening.actions.onDeleteForEveryone);
    EXPECT_FALSE(inputs.offers(AlbumViewerAction::deleteForEveryone));

    // The album's label reads the same set.
    AlbumViewerDialog dialog(inputs);
    EXPECT_EQ(dialog.moreMenuEntries()[1].label, QStringLiteral("Unstar"));
}

TEST_F(RoomMediaOpenerTest, AnAlbumOpensTheAlbumDialogAndOneImageTheViewer)
{
    room = {openerTestMessage("a", 1), openerTestMessage("b", 2)};
    const auto opener = makeOpener();
    opener->open(room, 1);
    QPointer<AlbumViewerDialog> album = window.window.findChild<AlbumViewerDialog*>();
    ASSERT_TRUE(album);
    EXPECT_EQ(album->currentIndex(), 1);
    EXPECT_EQ(window.window.findChild<FullscreenMediaViewer*>(), nullptr);
    album->requestBack();
    // It fades out, then goes.
    EXPECT_TRUE(test::pumpUntil([&album] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return album.isNull();
    }));

    opener->open({room[0]}, 0);
    auto* viewer = window.window.findChild<FullscreenMediaViewer*>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->currentIndex(), 0);
    viewer->closeViewer();
}

} // namespace
} // namespace tolvik
