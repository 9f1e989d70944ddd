#include "screens/chat/room_media_viewer.h"
#include "providers/chat/media/chat_media_saves.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "utils/async/spawn.h"
#include "widgets/chat_media/chat_media_services.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/media_viewer/media_editor_screen.h"
#include "widgets/media_viewer/media_viewer_frame.h"

#include <algorithm>

namespace tolvik {

ChatMediaIndex roomMediaIndexFor(const QList<ChatMessage>& roomMessages, const QList<ChatMessage>& tappedItems,
                                 int tappedIndex, const QString& roomId, const std::optional<QString>& viewerId)
{
    if (tappedIndex < 0 || tappedIndex >= tappedItems.size())
        return buildMediaIndex(tappedItems, roomId, QString(), viewerId);
    const QString tappedId = tappedItems[tappedIndex].id;
    ChatMediaIndex index = buildMediaIndex(roomMessages, roomId, tappedId, viewerId);
    const bool holdsTapped = std::any_of(index.items.cbegin(), index.items.cend(),
                                         [&tappedId](const ChatMediaItem& item) { return item.messageId == tappedId; });
    if (holdsTapped)
        return index;
    return buildMediaIndex(tappedItems, roomId, tappedId, viewerId);
}

RoomMediaOpener::RoomMediaOpener(QWidget* host, std::function<RoomMediaView()> view, RoomMediaSetup setup)
    : _host(host), _view(std::move(view)), _setup(std::move(setup))
{
}

QSet<QString> RoomMediaOpener::starredIn(const RoomMediaView& view) const
{
    return _setup.starredIds ? _setup.starredIds(view.roomId) : view.starredIds;
}

std::optional<ChatMessage> RoomMediaOpener::messageForItem(const ChatMediaItem& item) const
{
    const RoomMediaView view = _view();
    if (item.roomId == view.roomId) {
        for (const ChatMessage& message : view.roomMessages) {
            if (message.id == item.messageId)
                return message;
        }
    }
    return _setup.findMessage ? _setup.findMessage(item.messageId) : std::nullopt;
}

void RoomMediaOpener::react(const ChatMessage& message)
{
    const auto pick = _setup.actions.pickReaction;
    const QPointer<QWidget> host = _host;
    if (!host || !_setup.actions.react)
        return;
    spawn(
        [](std::shared_ptr<RoomMediaOpener> opener, QPointer<QWidget> context, ChatMessage target,
           std::function<QCoro::Task<std::optional<QString>>(QWidget*)> chooser) -> QCoro::Task<void> {
            std::optional<QString> emoji;
            if (chooser)
                emoji = co_await chooser(context.data());
            else
                emoji = co_await NativeEmojiSheet::show(context.data());
            if (!emoji || !context || !opener->_setup.actions.react)
                co_return;
            opener->_setup.actions.react(target, *emoji);
        }(self(), host, message, pick),
        "react to a media message");
}

std::function<void(const ChatMessage&)> RoomMediaOpener::latest(MessageAction member)
{
    // The room's action as it is when it runs.
    return [opener = self(), member](const ChatMessage& message) {
        if (const auto& act = opener->_setup.actions.*member)
            act(message);
    };
}

std::function<void(const ChatMessage&)> RoomMediaOpener::toggleStar()
{
    // The message's own star decides, as its label reads.
    return [opener = self()](const ChatMessage& message) {
        const bool starred = opener->starredIn(opener->_view()).contains(message.id);
        const RoomMediaActions& now = opener->_setup.actions;
        if (const auto& act = starred ? now.unstar : now.star)
            act(message);
    };
}

MediaViewerOpening RoomMediaOpener::viewerOpening(const QList<ChatMessage>& items, int index)
{
    const RoomMediaView view = _view();
    const QSet<QString> starred = starredIn(view);
    FullscreenMediaViewerOptions options;
    MediaViewerHandlers handlers;
    options.index = roomMediaIndexFor(view.roomMessages, items, index, view.roomId, view.currentUserId);
    for (ChatMediaItem& item : options.index.items)
        item.isStarred = starred.contains(item.messageId);
    options.imageBuilder = _setup.imageBuilder;
    options.video = _setup.video;
    const QString openedName = index >= 0 && index < items.size() ? items[index].fileName.value_or(QString()) : QString();
    const std::shared_ptr<RoomMediaOpener> opener = self();
    // The message's own file name, else the one of the bubble that opened.
    const auto nameOf = [opener, openedName](const ChatMediaItem& item) {
        const std::optional<ChatMessage> message = opener->messageForItem(item);
        return message && message->fileName && !message->fileName->isEmpty() ? *message->fileName : openedName;
    };
    handlers.onShare = [opener, nameOf](const ChatMediaItem& item) {
        spawn(opener->ops().shareImage(opener->_host.data(), item.url, nameOf(item), std::nullopt, item.isMine),
              "share a media message");
    };
    handlers.onDownload = [opener, nameOf](const ChatMediaItem& item) {
        if (item.type == ChatMediaType::video)
            spawn(opener->ops().downloadVideo(opener->_host.data(), item.url, nameOf(item), item.messageId),
                  "save a video");
        else
            spawn(opener->ops().downloadImage(opener->_host.data(), item.url, item.messageId), "save a picture");
    };
    handlers.onEdit = [opener, nameOf](const ChatMediaItem& item) {
        if (item.type == ChatMediaType::video) {
            MessageMediaOps::refuseVideoEdit(opener->_host.data());
            return;
        }
        spawn(opener->ops().editImage(opener->_host.data(), item.url, nameOf(item), item.isMine), "edit a picture");
    };
    const RoomMediaActions& a = _setup.actions;
    // Each action finds the shown item's message.
    const auto onItem = [opener](std::function<void(const ChatMessage&)> act) {
        return [opener, act](const ChatMediaItem& item) {
            if (const std::optional<ChatMessage> message = opener->messageForItem(item))
                act(*message);
        };
    };
    if (a.info)
        handlers.onInfo = onItem(latest(&RoomMediaActions::info));
    if (a.deleteForMe)
        handlers.onDelete = onItem(latest(&RoomMediaActions::deleteForMe));
    if (a.star || a.unstar)
        handlers.onStar = onItem(toggleStar());
    if (a.forward)
        handlers.onForward = onItem(latest(&RoomMediaActions::forward));
    if (a.reply)
        handlers.onReply = onItem(latest(&RoomMediaActions::reply));
    if (a.react)
        handlers.onReact = onItem([opener](const ChatMessage& m) { opener->react(m); });
    return mediaViewerOpening(std::move(options), std::move(handlers));
}

AlbumViewerOpening RoomMediaOpener::albumOpening(const QList<ChatMessage>& album, int index)
{
    const RoomMediaView view = _view();
    AlbumViewerInputs inputs;
    inputs.messages = album;
    inputs.initialIndex = index;
    inputs.imageBuilder = _setup.imageBuilder;
    inputs.currentUserId = view.currentUserId;
    inputs.starredIds = starredIn(view);
    const std::shared_ptr<RoomMediaOpener> opener = self();
    const RoomMediaActions& a = _setup.actions;
    AlbumViewerActions out;
    out.onDownload = [opener](const ChatMessage& m) {
        spawn(opener->ops().downloadImage(opener->_host.data(), m.fileUrl.value_or(QString()), m.id), "save a picture");
    };
    out.onDownloadMessages = [opener](const QList<ChatMessage>& messages) {
        // All at once, in album order, none waiting for another.
        for (const ChatMessage& m : messages) {
            if (m.fileUrl && !m.fileUrl->isEmpty())
                spawn(opener->ops().downloadImage(opener->_host.data(), *m.fileUrl, m.id), "save a picture");
        }
    };
    if (a.forward)
        out.onForward = latest(&RoomMediaActions::forward);
    if (a.forwardMessages || a.forward) {
        const auto forwardEach = latest(&RoomMediaActions::forward);
        out.onForwardMessages = [opener, forwardEach](const QList<ChatMessage>& messages) {
            if (const auto& many = opener->_setup.actions.forwardMessages) {
                many(messages);
                return;
            }
            for (const ChatMessage& m : messages)
                forwardEach(m);
        };
    }
    if (a.reply)
        out.onReply = latest(&RoomMediaActions::reply);
    if (a.react)
        out.onReact = [opener](const ChatMessage& m) { opener->react(m); };
    if (a.star && a.unstar)
        out.onToggleStar = toggleStar();
    if (a.info)
        out.onInfo = latest(&RoomMediaActions::info);
    if (a.deleteForMe) {
        const auto deleteForMe = latest(&RoomMediaActions::deleteForMe);
        out.onDeleteForMe = deleteForMe;
        out.onDeleteMessagesForMe = [deleteForMe](const QList<ChatMessage>& messages) {
            for (const ChatMessage& m : messages)
                deleteForMe(m);
        };
    }
    if (a.deleteForEveryone)
        out.onDeleteForEveryone = latest(&RoomMediaActions::deleteForEveryone);
    return albumViewerOpening(std::move(inputs), std::move(out));
}

FullscreenMediaViewer* RoomMediaOpener::openViewer(const QList<ChatMessage>& items, int index)
{
    if (!_host || items.isEmpty())
        return nullptr;
    return openMediaViewer(_host->window(), viewerOpening(items, index));
}

AlbumViewerDialog* RoomMediaOpener::openAlbum(const QList<ChatMessage>& album, int index)
{
    if (!_host || album.isEmpty())
        return nullptr;
    AlbumViewerOpening opening = albumOpening(album, index);
    // The menu's star label follows a toggle made in the open album.
    auto shown = std::make_shared<QPointer<AlbumViewerDialog>>();
    if (const auto toggle = opening.actions.onToggleStar) {
        opening.actions.onToggleStar = [shown, toggle](const ChatMessage& message) {
            const bool wasStarred = *shown && (*shown)->isStarred(message.id);
            toggle(message);
            if (*shown)
                (*shown)->setStarred(message.id, !wasStarred);
        };
    }
    *shown = openAlbumViewer(_host->window(), std::move(opening));
    return *shown;
}

void RoomMediaOpener::open(const QList<ChatMessage>& items, int index)
{
    if (items.size() >= 2)
        openAlbum(items, index);
    else
        openViewer(items, index);
}

std::shared_ptr<RoomMediaOpener> installRoomMediaViewer(MessageListView& list, RoomMediaSetup setup)
{
    QPointer<MessageListView> view(&list);
    auto opener = std::make_shared<RoomMediaOpener>(
        &list,
        [view] {
            RoomMediaView now;
            if (!view)
                return now;
            const MessageListInputs& in = view->inputs();
            now.roomMessages = in.allMessages;
            now.roomId = in.room.id;
            now.currentUserId = in.currentUserId;
            now.starredIds = in.starredIds;
            return now;
        },
        std::move(setup));
    list.bubbleContext().contentActions.openMediaViewer = [opener](const QList<ChatMessage>& items, int index) {
        opener->open(items, index);
    };
    return opener;
}

RoomMediaSetup roomMediaSetupFor(StateContainer& state)
{
    StateContainer* container = &state;
    RoomMediaSetup setup;
    const ChatMediaServices media = chatMediaServicesOf(state);
    setup.imageBuilder = SignedGalleryImage::builder(media);
    setup.video = media.videoSources;
    setup.findMessage = [container](const QString& messageId) {
        return ChatNotifier::of(*container).actions().messageCommands().messageAnywhere(messageId);
    };
    setup.starredIds = [container](const QString& roomId) {
        const QStringList ids = container->read(starredMessagesProvider(roomId)).state();
        return QSet<QString>(ids.cbegin(), ids.cend());
    };
    const auto setStar = [container](const ChatMessage& message, bool starred) {
        const QString roomId = message.roomId.value_or(QString());
        if (roomId.isEmpty())
            return;
        StarredMessagesNotifier& holder = container->read(starredMessagesProvider(roomId));
        spawn(holder.setStarred(message.id, starred), "star a media message");
    };
    setup.actions.star = [setStar](const ChatMessage& message) { setStar(message, true); };
    setup.actions.unstar = [setStar](const ChatMessage& message) { setStar(message, false); };
    setup.actions.deleteForMe = [container](const ChatMessage& message) {
        spawn(ChatNotifier::of(*container).actions().messageCommands().deleteMessageForMe(message.id), "delete media for me");
    };
    setup.actions.deleteForEveryone = [container](const ChatMessage& message) {
        spawn(ChatNotifier::of(*container).actions().messageCommands().deleteMessage(message.id), "delete media for everyone");
    };
    setup.actions.react = [container](const ChatMessage& message, const QString& emoji) {
        spawn(ChatNotifier::of(*container).actions().messageCommands().toggleReaction(message, emoji), "react to media");
    };
    // Saves as the account signed in when the room was built: the screen is built anew for another.
    setup.ops.downloads = ChatMediaSaves::of(state);
    // The editor opens over the whole window, as the viewer does.
    setup.ops.hooks.editImage = [](QWidget* context, QString path) {
        return MediaEditorScreen::open(context->window(), std::move(path), EditorTool::draw);
    };
    return setup;
}

} // namespace tolvik
