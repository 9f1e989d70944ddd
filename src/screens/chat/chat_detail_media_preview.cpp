// The pre-send media preview as the room screen offers it: over the
// composer's staged files, and with one sent item to edit its caption.
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_composer_area.h"

#include "models/chat/rooms/chat_audience.h"
#include "providers/chat/composer/composer_media_preview.h"
#include "providers/chat/composer/room_attach_sources.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/room_composer.h"
#include "utils/async/spawn.h"
#include "screens/chat/composer/composer_mentions.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/chat/media/chat_media_preview_dialog.h"

namespace tolvik {

void RoomComposerArea::installMediaPreview()
{
    QPointer<ChatDetailScreen> self(&_screen);
    StateContainer* state = &_state;
    ChatMediaPreviewDeps deps;
    const ComposerMentionContext mentions = ComposerMentionContext::forWindow(_state);
    deps.ownAssistant = mentions.ownAssistant;
    deps.loadMentionEntities = mentions.loadEntities;
    PreviewFileActions files = previewFileActions();
    deps.downloadFile = std::move(files.download);
    deps.saveCopy = std::move(files.saveCopy);
    deps.mentionPeople = [self, state]() -> QList<ChatParticipant> {
        const std::optional<ChatRoom> shown = self ? self->shownRoom() : std::nullopt;
        if (!shown)
            return {};
        const std::optional<QString> viewer = state->read(chatViewerIdProvider).state();
        return mentionableParticipants(viewer, shown->type == ChatRoomType::direct, self->participantsFor(*shown));
    };
    ComposerMediaPreview::Hooks hooks;
    hooks.present = [self, state, deps](MediaPreviewRequest request) -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        // The account signed in when the preview opens.
        ChatMediaPreviewDeps shown = deps;
        const ChatMediaServices media = chatMediaServicesOf(*state);
        shown.video = media.videoSources;
        shown.audioFocus = media.audioFocus;
        return ChatMediaPreviewDialog::show(self, std::move(request), std::move(shown));
    };
    hooks.recipient = [self]() -> std::optional<QString> {
        const std::optional<ChatRoom> shown = self ? self->shownRoom() : std::nullopt;
        if (!shown)
            return std::nullopt;
        return ChatDetailScreen::displayNameOf(*shown, self->participantsFor(*shown));
    };
    _screen.composer()->input()->enableMediaPreview(std::move(hooks));

    if (_env.openCaptionEditor)
        return;
    _env.openCaptionEditor = [self, state, deps](CaptionEditRequest edit) {
        if (!self)
            return;
        MediaPreviewRequest request;
        request.attachments = {edit.attachment};
        request.initialCaption = edit.initialCaption;
        request.onSend = edit.onSend;
        const std::optional<ChatRoom> shownRoom = self->shownRoom();
        request.recipient = shownRoom ? std::optional<QString>(ChatDetailScreen::displayNameOf(*shownRoom,
                                                                                self->participantsFor(*shownRoom)))
                                      : std::nullopt;
        ChatMediaPreviewDeps shown = deps;
        const ChatMediaServices media = chatMediaServicesOf(*state);
        shown.video = media.videoSources;
        shown.audioFocus = media.audioFocus;
        spawn(ChatMediaPreviewDialog::show(self, std::move(request), std::move(shown)), "edit a caption");
    };
}

} // namespace tolvik
