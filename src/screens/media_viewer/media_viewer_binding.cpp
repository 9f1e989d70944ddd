#include "screens/media_viewer/media_viewer_binding.h"

#include <QObject>

#include <utility>

namespace tolvik {

namespace {

using ItemHandler = std::function<void(const ChatMediaItem&)> MediaViewerHandlers::*;

struct ViewerHandlerSlot
{
    MediaViewerAction action;
    ItemHandler handler;
};

constexpr ViewerHandlerSlot kViewerHandlerSlots[] = {
    {MediaViewerAction::share, &MediaViewerHandlers::onShare},
    {MediaViewerAction::react, &MediaViewerHandlers::onReact},
    {MediaViewerAction::reply, &MediaViewerHandlers::onReply},
    {MediaViewerAction::star, &MediaViewerHandlers::onStar},
    {MediaViewerAction::forward, &MediaViewerHandlers::onForward},
    {MediaViewerAction::download, &MediaViewerHandlers::onDownload},
    {MediaViewerAction::edit, &MediaViewerHandlers::onEdit},
    {MediaViewerAction::remove, &MediaViewerHandlers::onDelete},
    {MediaViewerAction::info, &MediaViewerHandlers::onInfo},
};

using OneHandler = AlbumViewerActions::One AlbumViewerActions::*;
using ManyHandler = AlbumViewerActions::Many AlbumViewerActions::*;

struct AlbumOneSlot
{
    AlbumViewerAction action;
    OneHandler handler;
};

struct AlbumManySlot
{
    AlbumViewerAction action;
    ManyHandler handler;
};

constexpr AlbumOneSlot kAlbumOneSlots[] = {
    {AlbumViewerAction::download, &AlbumViewerActions::onDownload},
    {AlbumViewerAction::forward, &AlbumViewerActions::onForward},
    {AlbumViewerAction::reply, &AlbumViewerActions::onReply},
    {AlbumViewerAction::toggleStar, &AlbumViewerActions::onToggleStar},
    {AlbumViewerAction::react, &AlbumViewerActions::onReact},
    {AlbumViewerAction::info, &AlbumViewerActions::onInfo},
    {AlbumViewerAction::deleteForMe, &AlbumViewerActions::onDeleteForMe},
    {AlbumViewerAction::deleteForEveryone, &AlbumViewerActions::onDeleteForEveryone},
};

constexpr AlbumManySlot kAlbumManySlots[] = {
    {AlbumViewerAction::forwardMessages, &AlbumViewerActions::onForwardMessages},
    {AlbumViewerAction::downloadMessages, &AlbumViewerActions::onDownloadMessages},
    {AlbumViewerAction::deleteMessagesForMe, &AlbumViewerActions::onDeleteMessagesForMe},
};

} // namespace

MediaViewerOpening mediaViewerOpening(FullscreenMediaViewerOptions options, MediaViewerHandlers handlers)
{
    options.offered.clear();
    for (const ViewerHandlerSlot& slot : kViewerHandlerSlots) {
        if (handlers.*slot.handler)
            options.offered.append(slot.action);
    }
    return {std::move(options), std::move(handlers)};
}

void connectMediaViewer(FullscreenMediaViewer& viewer, MediaViewerHandlers handlers)
{
    QObject::connect(&viewer, &FullscreenMediaViewer::actionRequested, &viewer,
                     [handlers = std::move(handlers)](MediaViewerAction action, const ChatMediaItem& item) {
                         for (const ViewerHandlerSlot& slot : kViewerHandlerSlots) {
                             if (slot.action == action && handlers.*slot.handler)
                                 (handlers.*slot.handler)(item);
                         }
                     });
}

FullscreenMediaViewer* openMediaViewer(QWidget* window, MediaViewerOpening opening)
{
    FullscreenMediaViewer* viewer = FullscreenMediaViewer::openOver(window, std::move(opening.options));
    if (viewer)
        connectMediaViewer(*viewer, std::move(opening.handlers));
    return viewer;
}

AlbumViewerOpening albumViewerOpening(AlbumViewerInputs inputs, AlbumViewerActions actions)
{
    inputs.offered.clear();
    for (const AlbumOneSlot& slot : kAlbumOneSlots) {
        if (actions.*slot.handler)
            inputs.offered.append(slot.action);
    }
    for (const AlbumManySlot& slot : kAlbumManySlots) {
        if (actions.*slot.handler)
            inputs.offered.append(slot.action);
    }
    return {std::move(inputs), std::move(actions)};
}

void connectAlbumViewer(AlbumViewerDialog& dialog, AlbumViewerActions actions)
{
    QObject::connect(&dialog, &AlbumViewerDialog::actionRequested, &dialog,
                     [actions](AlbumViewerAction action, const ChatMessage& message) {
                         for (const AlbumOneSlot& slot : kAlbumOneSlots) {
                             if (slot.action == action && actions.*slot.handler)
                                 (actions.*slot.handler)(message);
                         }
                     });
    QObject::connect(&dialog, &AlbumViewerDialog::messagesActionRequested, &dialog,
                     [actions](AlbumViewerAction action, const QList<ChatMessage>& messages) {
                         for (const AlbumManySlot& slot : kAlbumManySlots) {
                             if (slot.action == action && actions.*slot.handler)
                                 (actions.*slot.handler)(messages);
                         }
                     });
}

AlbumViewerDialog* openAlbumViewer(QWidget* window, AlbumViewerOpening opening)
{
    AlbumViewerDialog* dialog = AlbumViewerDialog::openOver(window, std::move(opening.inputs));
    if (dialog)
        connectAlbumViewer(*dialog, std::move(opening.actions));
    return dialog;
}

} // namespace tolvik
