#include "screens/media_viewer/media_viewer_binding.h"

#include "models/chat/messages/chat_message.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

FullscreenMediaViewerOptions bindingViewerOptions()
{
    FullscreenMediaViewerOptions options;
    for (int n = 1; n <= 2; ++n) {
        ChatMediaItem item;
        item.messageId = QStringLiteral("m%1").arg(n);
        item.url = QStringLiteral("https://storage.example/p%1.png").arg(n);
        item.senderName = QStringLiteral("Ada");
        options.index.items.append(item);
    }
    options.imageBuilder = [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        return new QLabel(request.url, parent);
    };
    // Whatever the caller set is replaced by what the handlers cover.
    options.offered = {MediaViewerAction::edit};
    return options;
}

TEST(MediaViewerBinding, TheViewerOffersWhatHasAHandlerAndEachActionReachesItsOwn)
{
    QStringList ran;
    MediaViewerHandlers handlers;
    handlers.onStar = [&ran](const ChatMediaItem& item) { ran.append(QStringLiteral("star ") + item.messageId); };
    handlers.onDelete = [&ran](const ChatMediaItem& item) { ran.append(QStringLiteral("delete ") + item.messageId); };
    handlers.onShare = [&ran](const ChatMediaItem& item) { ran.append(QStringLiteral("share ") + item.messageId); };
    MediaViewerOpening opening = mediaViewerOpening(bindingViewerOptions(), handlers);
    EXPECT_EQ(opening.options.offered,
              (QList<MediaViewerAction>{MediaViewerAction::share, MediaViewerAction::star, MediaViewerAction::remove}));

    FullscreenMediaViewer viewer(opening.options);
    connectMediaViewer(viewer, opening.handlers);
    EXPECT_EQ(viewer.topBar()->buttonTooltips(), (QStringList{"Star", "Share", "Delete", "Close"}));
    viewer.topBar()->button(QStringLiteral("Star"))->click();
    viewer.topBar()->button(QStringLiteral("Share"))->click();
    viewer.topBar()->button(QStringLiteral("Delete"))->click();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("star m1"), QStringLiteral("share m1"), QStringLiteral("delete m1")}));
}

TEST(MediaViewerBinding, TheAlbumOffersWhatHasAHandlerForOneImageAndForTheSelection)
{
    AlbumViewerInputs inputs;
    for (int n = 1; n <= 3; ++n) {
        ChatMessage message;
        message.id = QStringLiteral("a%1").arg(n);
        message.senderId = QStringLiteral("ada");
        message.messageType = MessageType::image;
        message.fileUrl = QStringLiteral("https://storage.example/a%1.jpg").arg(n);
        inputs.messages.append(message);
    }
    inputs.imageBuilder = [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        return new QLabel(request.url, parent);
    };
    inputs.currentUserId = QStringLiteral("me");
    inputs.offered = {AlbumViewerAction::react};

    QStringList ran;
    AlbumViewerActions actions;
    actions.onForward = [&ran](const ChatMessage& m) { ran.append(QStringLiteral("forward ") + m.id); };
    actions.onReply = [&ran](const ChatMessage& m) { ran.append(QStringLiteral("reply ") + m.id); };
    actions.onDeleteMessagesForMe = [&ran](const QList<ChatMessage>& ms) {
        ran.append(QStringLiteral("delete %1").arg(ms.size()));
    };
    AlbumViewerOpening opening = albumViewerOpening(inputs, actions);
    EXPECT_EQ(opening.inputs.offered, (QList<AlbumViewerAction>{AlbumViewerAction::forward, AlbumViewerAction::reply,
                                                                 AlbumViewerAction::deleteMessagesForMe}));

    AlbumViewerDialog dialog(opening.inputs);
    connectAlbumViewer(dialog, opening.actions);
    // No download handler: no download button; no react handler: no react button.
    EXPECT_EQ(dialog.barButton(QStringLiteral("Download")), nullptr);
    EXPECT_EQ(dialog.bottomRow()->findChild<QToolButton*>(QStringLiteral("albumReact")), nullptr);
    dialog.barButton(QStringLiteral("Forward"))->click();
    EXPECT_TRUE(dialog.chooseMoreEntry(QStringLiteral("reply")));
    dialog.enterSelectionMode(0);
    dialog.toggleSelection(2);
    dialog.barButton(QStringLiteral("Delete"))->click();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("forward a1"), QStringLiteral("reply a1"), QStringLiteral("delete 2")}));
}

} // namespace
} // namespace tolvik
