#pragma once

#include "models/chat/media/chat_media_index.h"
#include "screens/media_viewer/media_viewer_binding.h"
#include "screens/media_viewer/message_media_ops.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class MessageListView;
class StateContainer;
struct ChatMessage;

// The room's photos and videos around a tapped bubble; a tapped message the
// room's media does not hold (not loaded yet) pages through the bubble's own.
ChatMediaIndex roomMediaIndexFor(const QList<ChatMessage>& roomMessages, const QList<ChatMessage>& tappedItems,
                                 int tappedIndex, const QString& roomId, const std::optional<QString>& viewerId);

// What a room does with one of its media messages; an absent action is not offered.
struct RoomMediaActions
{
    std::function<void(const ChatMessage&)> reply;
    std::function<void(const ChatMessage&, const QString& emoji)> react;
    std::function<void(const ChatMessage&)> forward;
    std::function<void(const QList<ChatMessage>&)> forwardMessages;
    std::function<void(const ChatMessage&)> star;
    std::function<void(const ChatMessage&)> unstar;
    std::function<void(const ChatMessage&)> info;
    std::function<void(const ChatMessage&)> deleteForMe;
    std::function<void(const ChatMessage&)> deleteForEveryone;
    // The reaction chooser over `context`; absent: the emoji sheet.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> pickReaction;
};

// What the opener reads afresh each time it opens or acts.
struct RoomMediaView
{
    QList<ChatMessage> roomMessages;
    QString roomId;
    std::optional<QString> currentUserId;
    QSet<QString> starredIds;
};

struct RoomMediaSetup
{
    RoomMediaActions actions;
    MessageMediaOps::Options ops;
    // A message the room's list does not hold, from wherever the chat state has it.
    std::function<std::optional<ChatMessage>(const QString& messageId)> findMessage;
    // The room's starred ids; absent: the view's.
    std::function<QSet<QString>(const QString& roomId)> starredIds;
    // The pages' picture loader; absent: local files only.
    MediaImageBuilder imageBuilder;
    // Where the videos are found or fetched: the account's file cache and signer.
    std::shared_ptr<VideoSourceResolver> video;
};

// Opens a room's media: a single picture or video in the full-screen viewer
// over the room's media, an album in the album dialog. Every action reads the
// room as it is when it runs, and acts on the message of the item shown.
class RoomMediaOpener : public std::enable_shared_from_this<RoomMediaOpener>
{
public:
    RoomMediaOpener(QWidget* host, std::function<RoomMediaView()> view, RoomMediaSetup setup);

    // An album (two or more items) opens the album dialog, else the viewer.
    void open(const QList<ChatMessage>& items, int index);
    FullscreenMediaViewer* openViewer(const QList<ChatMessage>& items, int index);
    AlbumViewerDialog* openAlbum(const QList<ChatMessage>& album, int index);

    MediaViewerOpening viewerOpening(const QList<ChatMessage>& items, int index);
    AlbumViewerOpening albumOpening(const QList<ChatMessage>& album, int index);
    // The item's message: the room's list first, then the chat state.
    std::optional<ChatMessage> messageForItem(const ChatMediaItem& item) const;

    RoomMediaSetup& setup() { return _setup; }
    MessageMediaOps ops() const { return MessageMediaOps(_setup.ops); }

private:
    using MessageAction = std::function<void(const ChatMessage&)> RoomMediaActions::*;
    std::function<void(const ChatMessage&)> latest(MessageAction member);
    std::function<void(const ChatMessage&)> toggleStar();
    QSet<QString> starredIn(const RoomMediaView& view) const;
    void react(const ChatMessage& message);
    std::shared_ptr<RoomMediaOpener> self() { return shared_from_this(); }

    QPointer<QWidget> _host;
    std::function<RoomMediaView()> _view;
    RoomMediaSetup _setup;
};

// The room screen's media actions over the window's chat state: stars, deletes
// and reactions; reply, forward and info wait for their owners.
RoomMediaSetup roomMediaSetupFor(StateContainer& state);

// Opens the room's media from the list's image bubbles.
std::shared_ptr<RoomMediaOpener> installRoomMediaViewer(MessageListView& list, RoomMediaSetup setup = {});

} // namespace tolvik
