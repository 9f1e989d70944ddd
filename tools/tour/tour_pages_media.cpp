// The page tour's media: a video message, the viewers and the preview before sending.
#include "tour_pages.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "models/chat/messages/message_runs.h"
#include "screens/chat/composer/message_input.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/media_viewer/album_viewer_dialog.h"
#include "widgets/chat/media/caption_emoji_button.h"
#include "widgets/chat/media/chat_media_preview_dialog.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"
#include "widgets/panels/panel_route.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <optional>
#include <algorithm>

namespace {

// Whether the emoji sheet shows over the window.
std::function<bool()> tourEmojiSheetShown(QPointer<QWidget> window)
{
    return [window] {
        auto* sheet = window ? window->findChild<tolvik::NativeEmojiSheet*>() : nullptr;
        return sheet && sheet->isVisible();
    };
}

// The caption's emoji sheet over the preview, then dismissed.
QCoro::Task<void> tourCaptionEmojiSheet(TourContext& context, QPointer<QWidget> window)
{
    QPointer<tolvik::ChatMediaPreviewDialog> dialog =
        window ? window->findChild<tolvik::ChatMediaPreviewDialog*>() : nullptr;
    if (!dialog || !dialog->emojiButton())
        co_return;
    tolvik::spawn(dialog->emojiButton()->openPicker(), "tour: caption emoji sheet");
    auto opened = tourWaitUntil(tourEmojiSheetShown(window), kTourShowCapMs);
    const bool shown = co_await std::move(opened);
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("media-preview-emoji"), shown ? note : QStringLiteral("the emoji sheet did not open"));
    if (auto* sheet = window ? window->findChild<tolvik::NativeEmojiSheet*>() : nullptr) {
        if (tolvik::PanelRoute* route = tolvik::PanelRoute::of(sheet))
            route->dismiss();
    }
    auto gone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::NativeEmojiSheet>(window); });
    co_await std::move(gone);
    if (!shown)
        context.failed = true;
}

} // namespace

// The open room's video message brought into view: its box, preview and analysis.
[[nodiscard]] QCoro::Task<void> tourVideoMessage(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageListView> list(
        window ? qobject_cast<tolvik::MessageListView*>(tourVisibleChild(window, QStringLiteral("messageList"))) : nullptr);
    std::optional<QString> videoId;
    if (list) {
        for (const tolvik::ChatMessage& message : list->inputs().allMessages) {
            if (message.messageType == tolvik::MessageType::video)
                videoId = message.id;
        }
    }
    if (!list || !videoId || !list->scrollToMessage(*videoId)) {
        tourCapture(context, QStringLiteral("chats-video-message"), QStringLiteral("the room shows no video message"));
        context.failed = true;
        co_return;
    }
    tourRestPointer();
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("chats-video-message"), note);
}

// The open room's picture in the full-screen viewer, then its album in the
// album dialog, each opened by the bubbles' own open action.
[[nodiscard]] QCoro::Task<void> tourMediaViewers(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageListView> list(
        window ? qobject_cast<tolvik::MessageListView*>(tourVisibleChild(window, QStringLiteral("messageList"))) : nullptr);
    if (!list) {
        tourCapture(context, QStringLiteral("media-viewer"), QStringLiteral("no open room"));
        context.failed = true;
        co_return;
    }
    auto loaded = tourWaitUntil(
        [list] {
            if (!list)
                return true;
            const QList<tolvik::ChatMessage>& messages = list->inputs().allMessages;
            return std::count_if(messages.begin(), messages.end(), [](const tolvik::ChatMessage& message) {
                       return message.messageType == tolvik::MessageType::image && message.fileUrl;
                   }) >= 4;
        },
        kTourShowCapMs);
    co_await std::move(loaded);
    if (!list || !window)
        co_return;
    const QList<tolvik::ChatMessage> messages = list->inputs().allMessages;
    std::optional<tolvik::ChatMessage> single;
    QList<tolvik::ChatMessage> album;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const tolvik::AlbumAt at = tolvik::albumAt(messages, i);
        if (at.members && album.isEmpty())
            album = *at.members;
        else if (!at.members && !at.drawnAbove && messages[i].messageType == tolvik::MessageType::image
                 && messages[i].fileUrl)
            single = messages[i];
    }
    const auto open = list->bubbleContext().contentActions.openMediaViewer;
    if (!single || album.size() < 2 || !open) {
        tourCapture(context, QStringLiteral("media-viewer"),
                    QStringLiteral("the room shows no picture and album to open"));
        context.failed = true;
        co_return;
    }

    open({*single}, 0);
    auto viewerShown = tourWaitUntil([window] { return window && window->findChild<tolvik::FullscreenMediaViewer*>(); }, kTourShowCapMs);
    const bool viewerUp = co_await std::move(viewerShown);
    tourRestPointer();
    auto viewerSettled = tourSettle(context);
    const QString viewerNote = co_await std::move(viewerSettled);
    tourCapture(context, QStringLiteral("media-viewer"), viewerUp ? viewerNote : QStringLiteral("the viewer did not open"));
    if (QPointer<tolvik::FullscreenMediaViewer> viewer = window ? window->findChild<tolvik::FullscreenMediaViewer*>() : nullptr)
        viewer->closeViewer();
    auto viewerGone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::FullscreenMediaViewer>(window); });
    co_await std::move(viewerGone);

    open(album, 0);
    auto albumShown = tourWaitUntil([window] { return window && window->findChild<tolvik::AlbumViewerDialog*>(); }, kTourShowCapMs);
    const bool albumUp = co_await std::move(albumShown);
    auto albumSettled = tourSettle(context);
    const QString albumNote = co_await std::move(albumSettled);
    tourCapture(context, QStringLiteral("album-viewer"), albumUp ? albumNote : QStringLiteral("the album did not open"));
    if (QPointer<tolvik::AlbumViewerDialog> dialog = window ? window->findChild<tolvik::AlbumViewerDialog*>() : nullptr)
        dialog->requestBack();
    auto albumGone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::AlbumViewerDialog>(window); });
    co_await std::move(albumGone);
    if (!viewerUp || !albumUp)
        context.failed = true;
}

namespace {

// A photo for the pre-send preview, among the swept temporary files.
QString tourPreviewPhoto()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0x6E, 0xA5));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 520, 1200, 280), QColor(0x1C, 0x26, 0x33));
    painter.setBrush(QColor(0xFF, 0xD0, 0x70));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(820, 380), 90, 90);
    painter.end();
    const QString path = tolvik::newTemporaryFile(QStringLiteral("tour_harbour.png"), QStringLiteral("tour.png"));
    tourSavePng(image, path);
    return path;
}

} // namespace

// Drops a photo on the open room's composer: the pre-send preview opens over
// the window; closing it takes the photo away again.
[[nodiscard]] QCoro::Task<void> tourMediaPreview(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    QPointer<tolvik::MessageInput> input(window ? window->findChild<tolvik::MessageInput*>() : nullptr);
    if (!input) {
        tourCapture(context, QStringLiteral("media-preview"), QStringLiteral("no composer"));
        context.failed = true;
        co_return;
    }
    const QString photo = tourPreviewPhoto();
    tolvik::spawn(input->state().uploads().handleDroppedFiles({photo}), "tour: drop a photo");
    auto shown = tourWaitUntil(
        [window] { return window && window->findChild<tolvik::ChatMediaPreviewDialog*>(); }, kTourShowCapMs);
    const bool up = co_await std::move(shown);
    tourRestPointer();
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("media-preview"), up ? note : QStringLiteral("the preview did not open"));
    if (up) {
        auto emojiSheet = tourCaptionEmojiSheet(context, window);
        co_await std::move(emojiSheet);
    }
    if (QPointer<tolvik::ChatMediaPreviewDialog> dialog =
            window ? window->findChild<tolvik::ChatMediaPreviewDialog*>() : nullptr)
        dialog->closePreview();
    auto gone = tourWaitThenRest([window] { return !window || !tourShown<tolvik::ChatMediaPreviewDialog>(window); });
    co_await std::move(gone);
    if (!up)
        context.failed = true;
}
