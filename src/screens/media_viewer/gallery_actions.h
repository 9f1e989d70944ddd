#pragma once

#include "models/chat/media/chat_media_index.h"
#include "providers/chat/sends/forward_rooms.h"
#include "screens/media_viewer/media_viewer_binding.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

class ChatNotifier;
class ChatAccountCalls;
class StateContainer;
class SystemShareSheet;
struct ChatMessage;

// What the actions reach of the opener's chat state.
struct MediaViewerChatRef
{
    StateContainer* container = nullptr; // required
    ChatNotifier* chat = nullptr;        // none: the container's
    ForwardSend forward;                 // none: as the container's account at each forward
    // The account's media the viewer's pictures load through.
    ChatMediaServices media;
};

// How a gallery shares one picture.
struct MediaShareOptions
{
    // The copy's name; none or unusable: "image_<ms>.jpg".
    std::optional<QString> fileName;
    // The picture is the viewer's own: a local path may be shared. Another
    // person's local path names no file of this device.
    bool localAllowed = false;
    // None: this desktop's.
    SystemShareSheet* sheet = nullptr;
};

// The actions of a media viewer opened away from the room's bubbles (the room
// information panel, a contact's sheet, galleries). Each tells its outcome
// in the window's snack bar, found before its first wait so the message still
// shows after the viewer closed; none throws.
class GalleryActions
{
public:
    GalleryActions() = delete;

    // Asks, then hides the message for this user only.
    [[nodiscard]] static QCoro::Task<void> deleteMedia(QWidget* context, MediaViewerChatRef ref, QString messageId);
    // Always stars (never unstars).
    [[nodiscard]] static QCoro::Task<void> toggleStar(QWidget* context, QString messageId, const ChatAccountCalls& calls);
    // The item's message through the forward picker.
    [[nodiscard]] static QCoro::Task<void> forward(QWidget* context, MediaViewerChatRef ref, ChatMediaItem item);
    // The item's message among its room's loaded messages, else any copy
    // the chat state holds.
    static std::optional<ChatMessage> messageForItem(const MediaViewerChatRef& ref, const ChatMediaItem& item);
    // Shares a local file as it is, or a downloaded copy of a web address
    // written to a temporary file.
    [[nodiscard]] static QCoro::Task<void> share(QWidget* context, QString url, MediaShareOptions options = {});
    // The sheet of who sent the item, when, its kind and caption.
    static void showInfo(QWidget* context, const ChatMediaItem& item);
    // One label and value row of the info sheet.
    static QWidget* infoRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    // The pictures' builder: chat media signed before loading.
    static MediaImageBuilder galleryImageBuilder(const ChatMediaServices& media);

    // The viewer for a gallery over `index`, wired to the actions above (no
    // React, Reply, Edit or Download).
    static MediaViewerOpening viewerOpening(QWidget* context, MediaViewerChatRef ref, ChatMediaIndex index);
    // "From", "Sent" (when known), "Type" and "Caption" (when not empty).
    static QList<QPair<QString, QString>> infoRows(const ChatMediaItem& item);
    // "image_<ms>.jpg".
    static QString defaultShareName(qint64 epochMs);
};

// Lends a contact's sheet the gallery viewer above, with these actions (contactGalleryOpenerProvider).
void installContactGalleryOpener(StateContainer& state);

} // namespace tolvik
