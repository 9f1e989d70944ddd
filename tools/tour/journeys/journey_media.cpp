// Every room of the demo workspace opened from the chat list, then in "Design" a
// voice note and a video played: each plays or says on the item that it cannot.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "widgets/chat/media/audio_message_widget.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/chat/media/video_message_content.h"
#include "widgets/chat/media/video_preview.h"
#include "widgets/chat/media/video_player_cache.h"
#include "widgets/chat/agents/widget_message_content.h"

#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

// The open room's newest message of the type (with a caption when asked), brought into view.
bool journeyMediaShow(QWidget* window, tolvik::MessageType type, bool captioned = false)
{
    auto* list = qobject_cast<tolvik::MessageListView*>(tourVisibleChild(window, QStringLiteral("messageList")));
    if (!list)
        return false;
    std::optional<QString> id;
    for (const tolvik::ChatMessage& message : list->inputs().allMessages)
        if (message.messageType == type
            && (!captioned || (!message.content.isEmpty() && message.content != QStringLiteral("📷 Image"))))
            id = message.id;
    return id && list->scrollToMessage(*id);
}

// A voice note on show, of the message when one is named.
tolvik::AudioMessageWidget* journeyMediaVoiceNote(QWidget* window, const QString& messageId = {})
{
    for (auto* widget : window->findChildren<tolvik::AudioMessageWidget*>())
        if (widget->isVisible() && (messageId.isEmpty() || widget->inputs().messageId == messageId))
            return widget;
    return nullptr;
}

tolvik::VideoPreview* journeyMediaVideo(QWidget* window)
{
    for (auto* bubble : window->findChildren<tolvik::MessageBubble*>()) {
        if (!bubble->isVisible())
            continue;
        tolvik::MessageContentView* content = bubble->contentView();
        // A video with an analysis line under it is that line's upper part.
        if (auto* withLine = dynamic_cast<tolvik::WidgetMessageContent*>(content))
            content = withLine->above();
        if (auto* video = dynamic_cast<tolvik::VideoMessageContent*>(content); video && video->preview())
            return video->preview();
    }
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyMedia(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("media: nobody is signed in"));
        co_return false;
    }
    // The demo workspace is the one holding "Design".
    QString design;
    QString workspace;
    const auto rooms = context.backend->store().roomsOfUser(user->id);
    for (const tolvik::devbackend::RoomRecord& room : rooms)
        if (room.name == QLatin1String("Design")) {
            design = room.id;
            workspace = room.teamId;
        }
    if (design.isEmpty()) {
        tourPrintError(QStringLiteral("media: the demo workspace has no Design room"));
        co_return false;
    }
    bool all = true;
    for (const tolvik::devbackend::RoomRecord& room : rooms) {
        if (room.teamId != workspace || room.id == design || room.type == QLatin1String("thread")
            || context.backend->store().roomExtras(room.id).contains("parent_room_id"))
            continue;
        auto open = tourOpenRoom(context, room.id, room.teamId,
                                 QStringLiteral("media-room-") + tourSlug(room.name.isEmpty() ? room.id : room.name));
        if (!co_await std::move(open))
            all = false;
    }
    auto openDesign = tourOpenRoom(context, design, workspace, QStringLiteral("media-design"));
    if (!co_await std::move(openDesign))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();

    // A voice note: it plays, or the item says it cannot. The room's rows may still be arriving.
    auto audioListed = tourWaitUntil([window] { return window && journeyMediaShow(window, tolvik::MessageType::audio); },
                                     kTourShowCapMs);
    if (!co_await std::move(audioListed)) {
        tourPrintError(QStringLiteral("media: Design shows no voice note"));
        co_return false;
    }
    auto audioShown = tourWaitUntil([window] { return window && journeyMediaVoiceNote(window); }, kTourShowCapMs);
    if (!co_await std::move(audioShown)) {
        tourPrintError(QStringLiteral("media: the voice note has no player"));
        co_return false;
    }
    QPointer<tolvik::AudioMessageWidget> note(journeyMediaVoiceNote(window));
    const QString noteId = note->inputs().messageId;
    // Its length is the message's before any audio is read, not "00:00".
    if (note->inputs().durationMs <= 0 || note->leftTime() == QLatin1String("00:00")) {
        tourPrintError(QStringLiteral("media: the voice note reads %1 although its message carries its length")
                           .arg(note->leftTime()));
        co_return false;
    }
    const QString length = note->leftTime();
    // One click on its play button, as a person gives it.
    QWidget* play = note->findChild<QWidget*>(QStringLiteral("audio_centre_button"));
    if (!play || !play->isVisible()) {
        tourPrintError(QStringLiteral("media: the voice note shows no play button"));
        co_return false;
    }
    const QPoint at = tourWindowRect(play).center();
    QTest::mouseMove(window->windowHandle(), at);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    // The row may be built again meanwhile: the note's new widget shows the same playback.
    auto answered = tourWaitUntil([window, &note, noteId] {
        if (!note && window)
            note = journeyMediaVoiceNote(window, noteId);
        return note && (note->isPlaying() || note->cannotPlay());
    }, 20000);
    const bool noteAnswered = co_await std::move(answered);
    tourCapture(context, QStringLiteral("media-voice-note"), QString());
    if (!note || !noteAnswered) {
        tourPrintError(QStringLiteral("media: the voice note neither plays nor says it cannot"));
        co_return false;
    }
    // The click was the button's: past the row's long press no menu of the message opens.
    auto menu = tourWaitUntil(
        [window] {
            for (QWidget* panel : window ? window->findChildren<QWidget*>(QStringLiteral("anchoredMenu.panel"))
                                         : QList<QWidget*>{})
                if (panel->isVisible())
                    return true;
            for (auto* bubble : window ? window->findChildren<tolvik::MessageBubble*>() : QList<tolvik::MessageBubble*>{})
                if (bubble->isVisible() && bubble->rowMenuOpen())
                    return true;
            return false;
        },
        1500);
    if (co_await std::move(menu)) {
        tourCapture(context, QStringLiteral("media-voice-note-menu"), QString());
        tourPrintError(QStringLiteral("media: a click on the voice note's play button opened the message's menu"));
        co_return false;
    }
    tourPrint((note->isPlaying() ? QStringLiteral("   the voice note plays (%1)")
                                 : QStringLiteral("   the voice note says it cannot play (%1)"))
                  .arg(length));
    if (note->isPlaying()) {
        auto paused = note->togglePlayPause();
        co_await std::move(paused);
    }

    // A photo with its caption.
    if (journeyMediaShow(window, tolvik::MessageType::image, true)) {
        auto settledPhoto = tourSettle(context);
        co_await std::move(settledPhoto);
        tourCapture(context, QStringLiteral("media-photo"), QString());
    }

    // A video: it plays, or the item offers Retry (its failed look).
    auto videoListed = tourWaitUntil([window] { return window && journeyMediaShow(window, tolvik::MessageType::video); },
                                     kTourShowCapMs);
    if (!co_await std::move(videoListed)) {
        tourPrintError(QStringLiteral("media: Design shows no video"));
        co_return false;
    }
    auto videoShown = tourWaitUntil([window] { return window && journeyMediaVideo(window); }, kTourShowCapMs);
    if (!co_await std::move(videoShown)) {
        tourPrintError(QStringLiteral("media: the video has no preview"));
        co_return false;
    }
    QPointer<tolvik::VideoPreview> video(journeyMediaVideo(window));
    auto settled = tourWaitUntil([video] { return !video || video->look() != tolvik::VideoPreview::Look::loading; }, 20000);
    const bool videoSettled = co_await std::move(settled);
    if (video && video->look() == tolvik::VideoPreview::Look::ready) {
        video->togglePlay();
        auto playing = tourWaitUntil([video] {
            return !video || !video->controller() || video->controller()->isPlaying();
        }, 10000);
        co_await std::move(playing);
    }
    tourCapture(context, QStringLiteral("media-video"), QString());
    const bool plays = video && video->controller() && video->controller()->isPlaying();
    const bool saysCannot = video && video->look() == tolvik::VideoPreview::Look::error;
    if (!videoSettled || (!plays && !saysCannot)) {
        tourPrintError(QStringLiteral("media: the video neither plays nor says it cannot"));
        co_return false;
    }
    tourPrint(plays ? QStringLiteral("   the video plays") : QStringLiteral("   the video says it cannot play"));
    if (plays)
        video->togglePlay();
    co_return all;
}
