#include "screens/chat/room_media_viewer.h"

#include "providers/chat/open_room_views.h"
#include "screens/chat/widgets/message_list_view.h"
#include "widgets/chat/message_bubble.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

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

void installRoomMediaViewer(MessageListView& list)
{
    QPointer<MessageListView> view(&list);
    list.bubbleContext().contentActions.openMediaViewer = [view](const QList<ChatMessage>& items, int index) {
        if (!view || items.isEmpty())
            return;
        const MessageListInputs& in = view->inputs();
        FullscreenMediaViewerOptions options;
        options.index = roomMediaIndexFor(in.allMessages, items, index, in.room.id, in.currentUserId);
        // No share sheet on this desktop: the picture's address goes to the clipboard.
        options.onShare = [](const ChatMediaItem& item) { QGuiApplication::clipboard()->setText(item.url); };
        FullscreenMediaViewer::openOver(view->window(), std::move(options));
    };
}

} // namespace tolvik
