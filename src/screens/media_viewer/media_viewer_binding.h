#pragma once

#include "widgets/media_viewer/album_viewer_dialog.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"

#include <functional>

class QWidget;

namespace tolvik {

// What an opener does with the full-screen viewer's actions; an action
// without a handler is not offered.
struct MediaViewerHandlers
{
    std::function<void(const ChatMediaItem&)> onShare;
    std::function<void(const ChatMediaItem&)> onReact;
    std::function<void(const ChatMediaItem&)> onReply;
    std::function<void(const ChatMediaItem&)> onStar;
    std::function<void(const ChatMediaItem&)> onForward;
    std::function<void(const ChatMediaItem&)> onDownload;
    std::function<void(const ChatMediaItem&)> onEdit;
    std::function<void(const ChatMediaItem&)> onDelete;
    std::function<void(const ChatMediaItem&)> onInfo;
};

// A viewer to open: what it shows and offers, and what its actions do.
struct MediaViewerOpening
{
    FullscreenMediaViewerOptions options;
    MediaViewerHandlers handlers;
};

// `options` offering exactly the actions `handlers` has.
MediaViewerOpening mediaViewerOpening(FullscreenMediaViewerOptions options, MediaViewerHandlers handlers);
// Tells each action the viewer asks for to its handler.
void connectMediaViewer(FullscreenMediaViewer& viewer, MediaViewerHandlers handlers);
// FullscreenMediaViewer::openOver, with the actions connected.
FullscreenMediaViewer* openMediaViewer(QWidget* window, MediaViewerOpening opening);

// What an opener does with the album's actions; an action without a handler
// is not offered.
struct AlbumViewerActions
{
    using One = std::function<void(const ChatMessage&)>;
    using Many = std::function<void(const QList<ChatMessage>&)>;
    One onDownload;
    One onForward;
    One onReply; // the shown image
    One onToggleStar;
    One onReact; // the shown image
    One onInfo;
    One onDeleteForMe;
    One onDeleteForEveryone;
    Many onForwardMessages;
    Many onDownloadMessages;
    Many onDeleteMessagesForMe;
};

struct AlbumViewerOpening
{
    AlbumViewerInputs inputs;
    AlbumViewerActions actions;
};

// `inputs` offering exactly the actions `actions` has.
AlbumViewerOpening albumViewerOpening(AlbumViewerInputs inputs, AlbumViewerActions actions);
void connectAlbumViewer(AlbumViewerDialog& dialog, AlbumViewerActions actions);
// AlbumViewerDialog::openOver, with the actions connected.
AlbumViewerDialog* openAlbumViewer(QWidget* window, AlbumViewerOpening opening);

} // namespace tolvik
